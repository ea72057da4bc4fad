#!/usr/bin/env bash
# Usage: run_fixture.sh FIXTURES NAME LINE_END -- COMMAND...
# Runs COMMAND with FIXTURES/NAME.in on standard input and standard output a
# pipe, and checks that it writes FIXTURES/NAME.out byte for byte (each line
# ending in LINE_END: lf, or crlf for the Windows text mode), nothing on
# standard error, and exits with status 0.
set -u
. "$(dirname "$0")/clean_exit.sh"
fixtures=$1 name=$2 line_end=$3
shift 4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$line_end" = crlf ]; then
  sed 's/$/\r/' "$fixtures/$name.out" >"$work/expected"
else
  cp "$fixtures/$name.out" "$work/expected"
fi

cat "$fixtures/$name.in" | timeout 120 "$@" 2>"$work/stderr" | cat >"$work/stdout"
status=${PIPESTATUS[1]}

expect_clean_exit "$status" "$work/stderr"
if ! cmp -s "$work/expected" "$work/stdout"; then
  echo "standard output differs from $name.out (expected, then actual):"
  diff <(od -c "$work/expected") <(od -c "$work/stdout") | head -40
  failed=1
fi
exit "$failed"
