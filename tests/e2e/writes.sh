#!/usr/bin/env bash
# Usage: writes.sh FIXTURES NAME LINE_END SINK -- COMMAND...
# Runs COMMAND under strace with FIXTURES/NAME.in on standard input and standard
# output SINK: pipe (a named pipe), file, null (/dev/null) or terminal (a
# pseudo-terminal). Passes when each line of NAME.out (ending in LINE_END, lf or
# crlf) reaches the sink in a write of its own, whole and in order, with nothing
# else written there, and the program exits with status 0 and writes nothing
# on standard error.
set -u
. "$(dirname "$0")/clean_exit.sh"
fixtures=$1 name=$2 line_end=$3 sink=$4
shift 5
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The expected writes as strace shows their data.
if [ "$line_end" = crlf ]; then
  sed 's/$/\\r\\n/' "$fixtures/$name.out" >"$work/expected"
else
  sed 's/$/\\n/' "$fixtures/$name.out" >"$work/expected"
fi

# Only the first thread is traced: the program's own, also under Wine, whose
# helper processes it leaves alone.
trace=(strace -qq -y -s 4096 -e trace=write,writev,pwrite64,pwritev -o "$work/trace")
input=$fixtures/$name.in
case $sink in
  pipe)
    mkfifo "$work/fifo"
    cat "$work/fifo" >/dev/null &
    "${trace[@]}" "$@" <"$input" >"$work/fifo" 2>"$work/stderr"
    status=$?
    path=$work/fifo
    ;;
  file)
    "${trace[@]}" "$@" <"$input" >"$work/out" 2>"$work/stderr"
    status=$?
    path=$work/out
    ;;
  null)
    "${trace[@]}" "$@" <"$input" >/dev/null 2>"$work/stderr"
    status=$?
    path=/dev/null
    ;;
  terminal)
    # Standard error is the terminal too, where anything on it is a write too many.
    : >"$work/stderr"
    script -q -e -c "$(printf '%q ' "${trace[@]}" "$@")" /dev/null <"$input" >/dev/null
    status=$?
    path='/dev/pts/[0-9]*'
    ;;
  *)
    echo "unknown sink: $sink"
    exit 2
    ;;
esac

expect_clean_exit "$status" "$work/stderr"
# Every call that wrote to the sink, and the data of those that were plain writes.
grep -E "^[a-z0-9]+\([0-9]+<$path>" "$work/trace" >"$work/calls"
sed -n -E "s|^write\\([0-9]+<$path>, \"(.*)\", [0-9]+\\) = [0-9]+$|\\1|p" "$work/calls" >"$work/writes"
if grep -v '^write(' "$work/calls" | head -5 | grep .; then
  echo "the calls above wrote to the $sink in another way than one write"
  failed=1
fi
if ! cmp -s "$work/expected" "$work/writes"; then
  echo "expected one write per line to the $sink (expected, then the data of each write):"
  diff "$work/expected" "$work/writes" | head -40
  failed=1
fi
[ "$failed" = 0 ] && echo "$(wc -l <"$work/writes") lines to the $sink, each in one write"
exit "$failed"
