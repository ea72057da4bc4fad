#!/usr/bin/env bash
# Usage: fault.sh FIXTURES INPUT OUTPUT MEMORY_KIB -- COMMAND...
# Runs COMMAND with a hostile standard input and standard output:
#   INPUT   null (/dev/null), zero (/dev/zero), closed, or digits (an endless word of digits)
#   OUTPUT  pipe, full (/dev/full), closed, or gone (a reader that leaves after one byte)
# and checks that it ends on time with status 0 and nothing on standard error,
# within MEMORY_KIB of address space (0: no limit, for sanitized builds), and
# that what could be read of its output is the dialogue as written.
set -u
fixtures=$1 input=$2 output=$3 memory_kib=$4
shift 5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every such input is used up without a valid answer: the dialogue refuses.
case $input in
  digits) expected=$fixtures/too-many-at-end-of-input.out ;;
  *) expected=$fixtures/no-input.out ;;
esac

run() {
  case $input in
    null) exec </dev/null ;;
    zero) exec </dev/zero ;;
    closed) exec <&- ;;
    digits) exec < <(yes 7 | tr -d '\n') ;;
  esac
  case $output in
    full) exec >/dev/full ;;
    closed) exec >&- ;;
  esac
  if [ "$memory_kib" -gt 0 ]; then
    ulimit -v "$memory_kib"
  fi
  exec timeout 30 "$@" 2>"$work/stderr"
}

case $output in
  pipe) run "$@" | cat >"$work/stdout"; status=${PIPESTATUS[0]} ;;
  gone) run "$@" | head -c 1 >"$work/stdout"; status=${PIPESTATUS[0]} ;;
  *) run "$@"; status=$? ;;
esac

failed=0
if [ "$status" -ne 0 ]; then
  echo "exit status $status, expected 0 (124: it did not end on time)"
  failed=1
fi
if [ -s "$work/stderr" ]; then
  echo "standard error was not empty:"
  head -c 2000 "$work/stderr"
  failed=1
fi
case $output in
  pipe) cmp "$expected" "$work/stdout" || failed=1 ;;
  gone) cmp <(head -c 1 "$expected") "$work/stdout" || failed=1 ;;
esac
exit "$failed"
