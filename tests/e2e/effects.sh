#!/usr/bin/env bash
# Usage: effects.sh FIXTURES NAME -- COMMAND...
# Runs COMMAND under strace with FIXTURES/NAME.in on standard input, following
# every process it starts, and passes when all it does to the system beyond
# reading and writing its standard streams is what the loader does to start it:
# the shared libraries opened for reading, and nothing else. No file is opened,
# made, changed or removed, no process started, no socket or IPC used. Native
# Linux only: under qemu or Wine the emulator's own calls are traced too.
# That no environment variable is read (the man page's ENVIRONMENT) is not shown:
# reading one makes no system call. The code reads none.
set -u
. "$(dirname "$0")/clean_exit.sh"
fixtures=$1 name=$2
shift 3
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

strace -f -qq -e trace=%file,%network,%ipc,%process \
  -o "$work/trace" "$@" <"$fixtures/$name.in" >/dev/null 2>"$work/stderr"
expect_clean_exit "$?" "$work/stderr"

# The loader's own calls, and the end of the process.
loader='^[0-9]+ +(execve\("[^"]+", .*\) = 0'
loader+='|access\("/etc/ld\.so\.preload", R_OK\) = -1 ENOENT .*'
loader+='|openat\(AT_FDCWD, "(/etc/ld\.so\.cache|[^"]+\.so(\.[0-9]+)*)", O_RDONLY\|O_CLOEXEC\) = [0-9]+'
loader+='|newfstatat\([0-9]+, "", \{.*\}, AT_EMPTY_PATH\) = 0'
loader+='|arch_prctl\(.*|set_tid_address\(.*|exit_group\(0\) += \?)$'
execs=$(grep -c -E '^[0-9]+ +execve\(' "$work/trace")
if [ "$execs" != 1 ]; then
  echo "$execs programs were started, expected the one"
  failed=1
fi
if grep -v -E "$loader" "$work/trace" >"$work/other"; then
  echo "calls beyond the loader's:"
  head -20 "$work/other"
  failed=1
fi
[ "$failed" = 0 ] && echo "$(wc -l <"$work/trace") calls, all of them the loader's"
exit "$failed"
