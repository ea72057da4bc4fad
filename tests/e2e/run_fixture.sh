#!/usr/bin/env bash
# Usage: run_fixture.sh FIXTURES NAME LINE_END -- COMMAND...
# Runs COMMAND with FIXTURES/NAME.in on standard input and standard output a
# pipe, and checks that it writes FIXTURES/NAME.out byte for byte (each line
# ending in LINE_END: lf, or crlf for the Windows text mode), nothing on
# standard error, and exits with status 0. Where the Windows C runtime reads the
# input otherwise, FIXTURES/NAME.windows.out holds what it writes there.
set -u
. "$(dirname "$0")/clean_exit.sh"
fixtures=$1 name=$2 line_end=$3
shift 4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expected=$fixtures/$name.out
if [ "$line_end" = crlf ]; then
  [ -e "$fixtures/$name.windows.out" ] && expected=$fixtures/$name.windows.out
  sed 's/$/\r/' "$expected" >"$work/expected"
else
  cp "$expected" "$work/expected"
fi

cat "$fixtures/$name.in" | timeout 120 "$@" 2>"$work/stderr" | cat >"$work/stdout"
status=${PIPESTATUS[1]}

expect_clean_exit "$status" "$work/stderr"
# The lines that differ; their bytes too where the text alone shows no difference
# (line ends, trailing blanks, a missing last line end).
visible() { sed 's/[[:space:]]*$//' "$1"; }
if ! cmp -s "$work/expected" "$work/stdout"; then
  echo "standard output differs from $(basename "$expected"):"
  diff -u --label expected --label actual "$work/expected" "$work/stdout" | head -60
  if cmp -s <(visible "$work/expected") <(visible "$work/stdout"); then
    echo "the difference is invisible as text; the bytes (expected, then actual):"
    diff <(od -c "$work/expected") <(od -c "$work/stdout") | head -40
  fi
  failed=1
fi
exit "$failed"
