#!/usr/bin/env bash
# Usage: alone.sh PROGRAM [PROCESSOR]
# Shows that a statically linked program needs nothing of the system it runs on:
# the whole dialogue runs to "Success!" in a root that holds the program alone (no
# loader, no C library, no /dev, no /etc), and the program opens no file, under a
# locale environment that names a locale the root does not have. Its other calls
# that name a file are shown (the C library's start reads the link
# /proc/self/exe, which the root has not either). Natively in a
# chroot (as root, or in a user namespace of its own otherwise); for another
# PROCESSOR under qemu with that root for its -L, qemu's -strace showing the
# program's own system calls. The e2e fixtures' accept-one run.
set -u
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/../e2e/fixtures
program=$1 processor=${2-$(uname -m)}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir "$root"
cp "$program" "$root/virus-installer"
# A user's locale settings, which the program must not go looking for.
locale_env=(env -i LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 LANGUAGE=de)
failed=0

if [ "$processor" = "$(uname -m)" ]; then
  as_root=()
  [ "$(id -u)" = 0 ] || as_root=(unshare --user --map-root-user)
  # Every system call that names a file, from the exec of the program on: the
  # chroot's own before it are not the program's.
  "${as_root[@]}" strace -f -e trace=%file,openat2 -o "$work/trace" \
    "${locale_env[@]}" "$(command -v chroot)" "$root" /virus-installer <"$fixtures/accept-one.in" >"$work/out" 2>"$work/err"
  status=$?
  calls=$(sed -n '/execve("\/virus-installer"/,$p' "$work/trace" | sed 1d | grep -v -E '^[0-9]+ +\+\+\+ exited')
  where="in a chroot holding it alone"
else
  # qemu's -strace log goes to standard error, beside the program's own.
  qemu-"$processor" -L "$root" -strace "$root/virus-installer" <"$fixtures/accept-one.in" \
    >"$work/out" 2>"$work/trace"
  status=$?
  calls=$(grep -E '^[0-9]+ (open|openat|openat2|creat|access|faccessat|stat|newfstatat|statx|readlink|readlinkat|execve)\(' "$work/trace")
  grep -v -E '^[0-9]+ ' "$work/trace" >"$work/err"
  where="under qemu with an empty root"
fi

if [ "$status" != 0 ]; then
  echo "exited with status $status $where"
  cat "$work/err"
  failed=1
fi
if ! cmp -s "$work/out" "$fixtures/accept-one.out"; then
  echo "the dialogue $where is not the accept-one fixture's:"
  diff "$fixtures/accept-one.out" "$work/out"
  failed=1
fi
opens=$(grep -E '^[0-9]+ +(open|openat|openat2|creat)\(' <<<"$calls")
if [ -n "$opens" ]; then
  echo "files opened $where:"
  echo "$opens"
  failed=1
fi
grep -v -E '^[0-9]+ +(open|openat|openat2|creat)\(' <<<"$calls" | sed '/^$/d; s/^/  info other call on a file: /'
[ "$failed" = 0 ] && echo "  ran to \"$(tail -n 1 "$work/out")\" $where, opening no file"
exit "$failed"
