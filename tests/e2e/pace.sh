#!/usr/bin/env bash
# Usage: pace.sh [--load] PREPARATION_SECONDS ANSWERS -- COMMAND...
# Holds a dialogue with COMMAND through pipes, as a person at a console would: each
# word of ANSWERS is given only once a question has arrived, and when they run out
# the input is closed. Every line is timed as it arrives, and each must be out
# before the pause that follows it, not together with a later line or at the exit:
#   - the preparing line, PREPARATION_SECONDS before the next line;
#   - the installing and step lines, a good part of the shortest installation pause
#     before the next one (the last step line is followed by the success line at once),
#     and the installing line 9 seconds before the next one after a preparation of 0 s;
#   - the closing line (success, goodbye or refusal), the program's closing pause
#     before the exit.
# A question held back would never be answered, and the dialogue would stall.
# With --load every core is kept busy by two other processes meanwhile: the pauses
# follow the wall clock, so they must not stretch (on processor time they would double).
set -u
. "$(dirname "$0")/clean_exit.sh"
. "$(dirname "$0")/limits.sh"
closing=$(limit closing_pause) || exit 1
load=0
if [ "$1" = --load ]; then
  load=1
  shift
fi
preparation=$1
read -r -a answers <<<"$2"
shift 3
export LC_ALL=C

work=$(mktemp -d)
hogs=()
trap 'kill "${hogs[@]}" 2>/dev/null; rm -rf "$work"' EXIT

if [ "$load" = 1 ]; then
  for _ in $(seq $(($(nproc) * 2))); do
    sh -c 'while :; do :; done' &
    hogs+=($!)
  done
fi

now_us() { local t=${EPOCHREALTIME/./}; echo $((10#$t)); }
# Sets the bounds of a gap for a pause of SECONDS, in microseconds: the slack
# covers the scheduling of this reader.
around() {
  local us
  us=$(printf '%.0f' "${1}e6")
  min=$((us - 250000)) max=$((us + 800000))
}

mkfifo "$work/in" "$work/out"
"$@" <"$work/in" >"$work/out" 2>"$work/stderr" &
pid=$!
exec {to}>"$work/in" {from}<"$work/out"
lines=() stamps=() given=0
started=$(now_us)
[ "${#answers[@]}" -gt 0 ] || exec {to}>&-
# Longer than any pause, so a silence this long means a line held back.
while IFS= read -r -t 20 -u "$from" line; do
  stamps+=("$(now_us)")
  line=${line%$'\r'}
  lines+=("$line")
  case $line in
    *"(answer using digits)" | *"(yes or no)")
      if [ "$given" -lt "${#answers[@]}" ]; then
        printf '%s\n' "${answers[given]}" >&"$to"
        given=$((given + 1))
        [ "$given" -lt "${#answers[@]}" ] || exec {to}>&-
      fi
      ;;
  esac
done
read_status=$?
if [ "$read_status" -gt 128 ]; then
  echo "no line for 20 s after: ${lines[-1]-nothing}; a line was held back"
  kill "$pid" 2>/dev/null
  exit 1
fi
wait "$pid"
status=$?
ended=$(now_us)

expect_clean_exit "$status" "$work/stderr"

# Gaps in microseconds.
stamps+=("$ended")
lines+=("(exit)")
for ((i = 0; i < ${#lines[@]} - 1; i++)); do
  line=${lines[i]} next=${lines[i + 1]}
  gap=$((stamps[i + 1] - stamps[i]))
  min='' max=''
  case $line in
    "preparing to install "*) around "$preparation" ;;
    "installing first virus...")
      # A preparation pause of 0 s makes no passes and returns 9: the first
      # installation pause lasts 9 s.
      if [ "$preparation" = 0 ]; then
        around 9
      else
        min=200000
      fi
      ;;
    "installation complete")
      # A chained pause lasts from 0.6 to 5.3 s; a held-back line comes with the
      # next at once, so well under that is enough.
      [ "$next" = "Success!" ] || min=200000
      ;;
    "Success!" | "Have a nice day!" | "only "*" invalid inputs are allowed") around "$closing" ;;
  esac
  verdict=ok
  if [ -n "$min" ] && [ "$gap" -lt "$min" ]; then
    verdict="too soon: it came out only with what follows"
    failed=1
  elif [ -n "$max" ] && [ "$gap" -gt "$max" ]; then
    verdict="too long"
    failed=1
  fi
  printf '%6d ms  %-60s  then %d.%03d s  %s\n' $(((stamps[i] - started) / 1000)) "$line" \
    $((gap / 1000000)) $((gap / 1000 % 1000)) "$verdict"
done
exit "$failed"
