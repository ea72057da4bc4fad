#!/usr/bin/env bash
# Usage: fault.sh FIXTURES INPUT OUTPUT MEMORY_KIB -- COMMAND...
# Runs COMMAND with a hostile standard input and standard output:
#   INPUT   null (/dev/null), zero (/dev/zero), closed, digits (an endless word of digits),
#           or answers (a dialogue with a pause between its lines, so it still writes
#           after a reader that has gone)
#   OUTPUT  pipe, full (/dev/full), closed, or gone (a reader that leaves after one byte)
# and checks that it ends on time with status 0 and nothing on standard error,
# within MEMORY_KIB of address space (0: no limit, for sanitized builds), and
# that what could be read of its output is the dialogue as written.
set -u
. "$(dirname "$0")/clean_exit.sh"
fixtures=$1 input=$2 output=$3 memory_kib=$4
shift 5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# All but the answers are used up without a valid answer: the dialogue refuses.
case $input in
  digits) expected=$fixtures/too-many-at-end-of-input.out ;;
  answers) expected=$fixtures/too-many-then-decline.out ;;
  *) expected=$fixtures/no-input.out ;;
esac

run() {
  case $input in
    null) exec </dev/null ;;
    zero) exec </dev/zero ;;
    closed) exec <&- ;;
    digits) exec < <(yes 7 | tr -d '\n') ;;
    answers) exec <"$fixtures/too-many-then-decline.in" ;;
  esac
  case $output in
    full) exec >/dev/full ;;
    closed) exec >&- ;;
  esac
  if [ "$memory_kib" -gt 0 ]; then
    ulimit -v "$memory_kib"
  fi
  # A broken pipe must be the program's own business, whatever this shell was given.
  exec env --default-signal=PIPE timeout 30 "$@" 2>"$work/stderr"
}

case $output in
  pipe) run "$@" | cat >"$work/stdout"; status=${PIPESTATUS[0]} ;;
  gone) run "$@" | head -c 1 >"$work/stdout"; status=${PIPESTATUS[0]} ;;
  *) (run "$@"); status=$? ;; # in a shell of its own, which its exec replaces
esac

expect_clean_exit "$status" "$work/stderr"
case $output in
  pipe) cmp "$expected" "$work/stdout" || failed=1 ;;
  gone) cmp <(head -c 1 "$expected") "$work/stdout" || failed=1 ;;
esac
exit "$failed"
