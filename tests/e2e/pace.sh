#!/usr/bin/env bash
# Usage: pace.sh [--load] PREPARATION_SECONDS -- COMMAND...
# Answers 10 and n and times each line as it comes through the pipe: the
# preparation pause must separate the preparing line from the confirmation
# question, and the closing pause of 2 seconds must separate the last line from
# the exit. That a gap can be timed at all shows each line is out before its pause.
# With --load every core is kept busy by two other processes meanwhile: the pauses
# follow the wall clock, so they must not stretch (on processor time they would double).
set -u
load=0
if [ "$1" = --load ]; then
  load=1
  shift
fi
preparation=$1
shift 2
export LC_ALL=C

work=$(mktemp -d)
hogs=()
trap 'kill "${hogs[@]}" 2>/dev/null; rm -rf "$work"' EXIT
mkfifo "$work/out"

if [ "$load" = 1 ]; then
  for _ in $(seq $(($(nproc) * 2))); do
    sh -c 'while :; do :; done' &
    hogs+=($!)
  done
fi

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

# Pauses are whole seconds; the slack covers the scheduling of this reader, and
# stays well short of the second that tells one platform's preparation pause from another's.
check() {
  local what=$1 gap_us=$2 seconds=$3
  printf '%s: %d.%03d s, expected %s s\n' "$what" $((gap_us / 1000000)) $((gap_us / 1000 % 1000)) "$seconds"
  if [ "$gap_us" -lt $((seconds * 1000000 - 250000)) ] || [ "$gap_us" -gt $((seconds * 1000000 + 800000)) ]; then
    echo "  out of range"
    return 1
  fi
}
ok=0
check "preparation pause" $((stamps[2] - stamps[1])) "$preparation" || ok=1
check "closing pause" $((ended - stamps[3])) 2 || ok=1
exit "$ok"
