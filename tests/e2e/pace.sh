#!/usr/bin/env bash
# Usage: pace.sh PREPARATION_SECONDS -- COMMAND...
# Answers 10 and n and times each line as it comes through the pipe: the
# preparation pause must separate the preparing line from the confirmation
# question, and the closing pause of 2 seconds must separate the last line from
# the exit. That a gap can be timed at all shows each line is out before its pause.
set -u
preparation=$1
shift 2
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/out"

now_us() { local t=${EPOCHREALTIME/./}; echo $((10#$t)); }

printf '10\nn\n' | "$@" >"$work/out" 2>/dev/null &
pid=$!
stamps=()
while IFS= read -r line; do
  stamps+=("$(now_us)")
done <"$work/out"
wait "$pid"
status=$?
ended=$(now_us)

if [ "$status" -ne 0 ] || [ "${#stamps[@]}" -ne 4 ]; then
  echo "expected 4 lines and status 0, got ${#stamps[@]} lines and status $status"
  exit 1
fi

# Pauses are whole seconds; the slack covers process start-up and scheduling.
check() {
  local what=$1 gap_us=$2 seconds=$3
  printf '%s: %d.%03d s, expected %s s\n' "$what" $((gap_us / 1000000)) $((gap_us / 1000 % 1000)) "$seconds"
  if [ "$gap_us" -lt $((seconds * 1000000 - 20000)) ] || [ "$gap_us" -gt $((seconds * 1000000 + 600000)) ]; then
    echo "  out of range"
    return 1
  fi
}
ok=0
check "preparation pause" $((stamps[2] - stamps[1])) "$preparation" || ok=1
check "closing pause" $((ended - stamps[3])) 2 || ok=1
exit "$ok"
