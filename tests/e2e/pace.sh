#!/usr/bin/env bash
# Usage: pace.sh [--load] [--then WORD] PREPARATION_SECONDS ANSWERS -- COMMAND...
# Holds a dialogue with COMMAND through pipes, as a person at a console would: each
# word of ANSWERS is given only once a question has arrived, and when they run out
# the input is closed, or with --then every question after them is answered WORD
# (so that a run of wrong answers lasts until the refusal, whatever the budget).
# Every line is timed as it arrives, and each must be out before the pause that
# follows it, not together with a later line or at the exit:
#   - the preparing line, PREPARATION_SECONDS before the next line;
#   - the installing and step lines, a good part of the shortest installation pause
#     before the next one (the last step line is followed by the success line at once),
#     and the installing line 9 seconds before the next one after a preparation of 0 s;
#   - the closing line (success, goodbye or refusal), the program's closing pause
#     before the exit.
# A question held back would never be answered, and the dialogue would stall. A line
# this script does not know fails it, as does a run that does not end with a closing
# line: a line changed in the program, and not here, would go untimed.
# With --load every core is kept busy by two other processes meanwhile: the pauses
# follow the wall clock, so they must not stretch (on processor time they would double).
set -u
. "$(dirname "$0")/clean_exit.sh"
. "$(dirname "$0")/limits.sh"
closing=$(limit closing_pause) || exit 1
load=0 then=''
if [ "$1" = --load ]; then
  load=1
  shift
fi
if [ "$1" = --then ]; then
  then=$2
  shift 2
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

# Sets `kind` to what LINE is, by its text with its count aside: question,
# too-many, preparing, installing, step, closing, or unknown.
kind_of() {
  kind=unknown
  if [[ $1 == "how many viruses do you want? (answer using digits)" ||
    $1 =~ ^"Are you sure you want to install "[0-9]+" virus(es)? (yes or no)"$ ]]; then
    kind=question
  elif [[ $1 == "But I don't have that many viruses :-(" ]]; then
    kind=too-many
  elif [[ $1 =~ ^"preparing to install "[0-9]+" virus(es)..."$ ]]; then
    kind=preparing
  elif [[ $1 == "installing first virus..." ]]; then
    kind=installing
  elif [[ $1 == "installation complete" ]]; then
    kind=step
  elif [[ $1 == "Success!" || $1 == "Have a nice day!" || $1 =~ ^"only "[0-9]+" invalid inputs are allowed"$ ]]; then
    kind=closing
  fi
}

mkfifo "$work/in" "$work/out"
"$@" <"$work/in" >"$work/out" 2>"$work/stderr" &
pid=$!
exec {to}>"$work/in" {from}<"$work/out"
lines=() kinds=() stamps=() given=0
started=$(now_us)
[ "${#answers[@]}" -gt 0 ] || [ -n "$then" ] || exec {to}>&-
# Longer than any pause, so a silence this long means a line held back.
while IFS= read -r -t 20 -u "$from" line; do
  stamps+=("$(now_us)")
  line=${line%$'\r'}
  kind_of "$line"
  lines+=("$line") kinds+=("$kind")
  if [ "$kind" = question ]; then
    if [ "$given" -lt "${#answers[@]}" ]; then
      printf '%s\n' "${answers[given]}" >&"$to"
      given=$((given + 1))
      [ "$given" -lt "${#answers[@]}" ] || [ -n "$then" ] || exec {to}>&-
    elif [ -n "$then" ]; then
      printf '%s\n' "$then" >&"$to"
    fi
  fi
  if [ "${#lines[@]}" -gt 1000 ]; then
    echo "more than 1000 lines, the last: $line; the dialogue does not end"
    kill "$pid" 2>/dev/null
    exit 1
  fi
done
read_status=$?
if [ "$read_status" -gt 128 ]; then
  echo "no line for 20 s after: ${lines[-1]-nothing}; a line was held back"
  kill "$pid" 2>/dev/null
  exit 1
fi
[ -n "$then" ] && exec {to}>&-
wait "$pid"
status=$?
ended=$(now_us)

expect_clean_exit "$status" "$work/stderr"

# Gaps in microseconds.
last=${kinds[-1]-none}
stamps+=("$ended")
lines+=("(exit)") kinds+=(exit)
for ((i = 0; i < ${#lines[@]} - 1; i++)); do
  line=${lines[i]} next=${kinds[i + 1]}
  gap=$((stamps[i + 1] - stamps[i]))
  min='' max=''
  case ${kinds[i]} in
    preparing) around "$preparation" ;;
    installing)
      # A preparation pause of 0 s makes no passes and returns 9: the first
      # installation pause lasts 9 s.
      if [ "$preparation" = 0 ]; then
        around 9
      else
        min=200000
      fi
      ;;
    step)
      # A chained pause lasts from 0.6 to 5.3 s; a held-back line comes with the
      # next at once, so well under that is enough.
      [ "$next" = closing ] || min=200000
      ;;
    closing) around "$closing" ;;
  esac
  verdict=ok
  if [ "${kinds[i]}" = unknown ]; then
    verdict="a line this script does not know, so untimed: if the program's line changed, change it here too"
    failed=1
  elif [ -n "$min" ] && [ "$gap" -lt "$min" ]; then
    verdict="too soon: it came out only with what follows"
    failed=1
  elif [ -n "$max" ] && [ "$gap" -gt "$max" ]; then
    verdict="too long"
    failed=1
  fi
  printf '%6d ms  %-60s  then %d.%03d s  %s\n' $(((stamps[i] - started) / 1000)) "$line" \
    $((gap / 1000000)) $((gap / 1000 % 1000)) "$verdict"
done
if [ "$last" != closing ]; then
  echo "the run did not end with a closing line (success, goodbye or refusal), so its closing pause went untimed"
  failed=1
fi
exit "$failed"
