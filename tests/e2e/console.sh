#!/usr/bin/env bash
# Usage: console.sh CASE CONSOLE -- COMMAND...
# Types at COMMAND as a person would, in a terminal of a tmux server of its own, and
# reads the screen back:
#   whole-run      2, then yes: every line and both answers on the screen, status 0
#   type-ahead     no, typed during the preparation pause, answers the confirmation
#   end-of-input   end of input at the count question (Ctrl-D; Ctrl-Z then Enter on
#                  Windows): a question for each invalid answer the program forgives
#                  and one more, then the refusal
#   interrupt      Ctrl-C during a pause ends the program at once, the shell it was
#                  started from reports its status and gets the terminal back as it was
#   after-the-end  the rest of the last answer's line goes with the program; a line
#                  typed during the closing pause is run by the shell
# CONSOLE is terminal (a Linux terminal) or windows (Wine's Windows console, which echoes
# typed-ahead answers only when they are read and must write each line in one write).
set -u
. "$(dirname "$0")/limits.sh"
invalid_allowed=$(limit invalid_allowed) || exit 1
case_name=$1 console=$2
shift 3
export LC_ALL=C

work=$(mktemp -d)
tm() { tmux -S "$work/tmux" -f "$work/tmux.conf" "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
printf 'set -g remain-on-exit on\n' >"$work/tmux.conf"

# The program's lines, as whole-run holds them: a check that a line has not come
# takes it from here too, so that it cannot pass only because the line changed.
ask='how many viruses do you want? (answer using digits)'
confirm() { echo "Are you sure you want to install $1 virus(es)? (yes or no)"; }

# The screen, with what has scrolled off it (tmux scrolls a line away when the program
# ends), but without the trailing blank lines and the note under a dead pane.
screen() { tm capture-pane -p -S - -t console | sed '/^Pane is dead/d' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
fail() {
  echo "$1; the screen:"
  screen | sed 's/^/  | /'
  exit 1
}
# Waits up to SECONDS for a screen line matching the extended regular expression.
wait_for() {
  local pattern=$1 seconds=${2:-30} i
  for ((i = 0; i < seconds * 20; i++)); do
    screen | grep -q -E -- "$pattern" && return 0
    sleep 0.05
  done
  fail "nothing matched /$pattern/ within $seconds s"
}
# Waits for the pane's program to end, and checks its exit status. tmux marks the pane
# dead when the terminal closes and learns the status when it reaps the program, in
# either order. tmux 3.3a now and then misses the SIGCHLD of a program whose terminal
# closed first and leaves it a zombie (1 run in 6 with 60 runs side by side); any child
# of the server that ends later makes it reap them all, so a dead pane without a status
# gets one from a `run-shell true`.
expect_status_0() {
  local i dead status signal
  for ((i = 0; i < 600; i++)); do
    IFS=: read -r dead status signal < <(tm display -p -t console '#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}')
    if [ "$dead" = 1 ] && [ -n "$status$signal" ]; then
      [ -z "$signal" ] || fail "ended by signal $signal, expected exit status 0"
      [ "$status" = 0 ] || fail "exit status $status, expected 0"
      return 0
    fi
    [ "$dead" = 1 ] && tm run-shell true
    sleep 0.05
  done
  fail "the program did not end within 30 s (dead=$dead status=$status signal=$signal)"
}
expect_screen() {
  local expected=$1
  if [ "$(screen)" != "$expected" ]; then
    echo "the screen differs (expected, then actual):"
    diff <(echo "$expected") <(screen)
    exit 1
  fi
}
# Wine's console frames every write it passes on in cursor hide and show sequences;
# prints the text of each frame on a line of its own.
console_writes() {
  tr -d '\r\n' <"$work/raw" | sed 's/\x1b\[?25h/\n/g' | sed -n 's/^.*\x1b\[?25l//p'
}

# The first start under Wine boots its prefix, which takes a while.
startup=120
start() { tm new-session -d -s console -x 100 -y 40 "$(printf '%q ' "$@")"; }
# Starts COMMAND with all that it writes to the terminal recorded, byte for byte: it
# waits on a named pipe until the recording is in place.
start_recorded() {
  mkfifo "$work/go"
  start sh -c 'read -r _ <"$0" && exec "$@"' "$work/go" "$@"
  tm pipe-pane -t console -o "cat >>'$work/raw'"
  echo go >"$work/go"
}

case $case_name in
  whole-run)
    start_recorded "$@"
    wait_for '^how many' "$startup"
    tm send-keys -t console 2 Enter
    wait_for '^Are you sure'
    tm send-keys -t console yes Enter
    expect_status_0
    expected=$(printf '%s\n' "$ask" 2 "preparing to install 2 virus(es)..." "$(confirm 2)" yes \
      "installing first virus..." "installation complete" "installation complete" "Success!")
    expect_screen "$expected"
    if [ "$console" = windows ]; then
      # Each line the program writes, and each answer the console echoes, is one write.
      writes=$(console_writes)
      if [ "$writes" != "$expected" ]; then
        echo "the console got $(echo "$writes" | wc -l) writes, expected one per line (expected, then actual):"
        diff <(echo "$expected") <(echo "$writes") | head -40
        exit 1
      fi
    fi
    ;;

  type-ahead)
    # Three viruses: the preparation pause is 2 s on both platforms.
    start "$@"
    wait_for '^how many' "$startup"
    tm send-keys -t console 3 Enter
    wait_for '^preparing to install 3'
    tm send-keys -t console no Enter
    if screen | grep -q -x -F "$(confirm 3)"; then
      fail "the confirmation question was already out: the answer was not typed ahead"
    fi
    expect_status_0
    if [ "$console" = windows ]; then
      # The console echoes what was typed when the program reads it.
      expect_screen "$(printf '%s\n' "$ask" 3 "preparing to install 3 virus(es)..." "$(confirm 3)" no "Have a nice day!")"
    else
      # The terminal echoes it as it is typed.
      expect_screen "$(printf '%s\n' "$ask" 3 "preparing to install 3 virus(es)..." no "$(confirm 3)" "Have a nice day!")"
    fi
    ;;

  end-of-input)
    start "$@"
    wait_for '^how many' "$startup"
    if [ "$console" = windows ]; then
      tm send-keys -t console C-z Enter
    else
      tm send-keys -t console C-d
    fi
    expect_status_0
    expect_screen "$(for _ in $(seq $((invalid_allowed + 1))); do echo "$ask"; done
      echo "only $invalid_allowed invalid inputs are allowed")"
    ;;

  interrupt)
    # Started from a shell, as a person would; ten viruses make the preparation pause 5 s or more.
    # Natively SIGINT ends it, which a shell reports as 130 (128 + 2). Wine's loader
    # exits with 0 however the program ended, so there is no Windows status to see.
    tm new-session -d -s console -x 100 -y 40 "env PS1='$ ' bash --norc --noprofile -i"
    wait_for '^\$ ?$'
    tm send-keys -t console -l "clear; $(printf '%q ' "$@")"
    tm send-keys -t console Enter
    wait_for '^how many' "$startup"
    tm send-keys -t console 10 Enter
    wait_for '^preparing to install 10'
    tm send-keys -t console C-c
    # Back at the prompt well before the pause would have ended.
    wait_for '^\$ ?$' 3
    if screen | grep -q -x -F "$(confirm 10)"; then
      fail "the dialogue went on after Ctrl-C"
    fi
    if [ "$console" = windows ]; then
      # Wine's console host lingers on the terminal a moment after the program, and
      # may give the terminal modes back only as it leaves, after the shell has taken
      # them for its prompt: wait for it to go, and start on a fresh prompt.
      tty=$(tm display -p -t console '#{pane_tty}')
      for ((i = 0; i < 600; i++)); do
        ps -t "${tty#/dev/}" -o comm= | grep -q '^conhost' || break
        sleep 0.05
      done
      tm send-keys -t console Enter
    fi
    # The status the shell reports, and the terminal as the shell left it: lines
    # edited and echoed, Ctrl-C a signal.
    tm send-keys -t console -l "echo \$? >'$work/status'; stty -a >'$work/stty'"
    tm send-keys -t console Enter
    for ((i = 0; i < 100; i++)); do
      [ -s "$work/stty" ] && break
      sleep 0.05
    done
    [ -s "$work/stty" ] || fail "the shell did not run a typed command"
    status=$(cat "$work/status")
    if [ "$console" = terminal ] && [ "$status" != 130 ]; then
      fail "the shell reports status $status after Ctrl-C, expected 130"
    fi
    for flag in icanon echo isig icrnl opost onlcr; do
      if ! grep -q -E -- "(^| )$flag( |$)" "$work/stty"; then
        echo "the terminal was left with $flag off:"
        cat "$work/stty"
        echo "processes on the terminal: $(ps -t "$(tm display -p -t console '#{pane_tty}' | sed 's|^/dev/||')" -o comm= | tr '\n' ' ')"
        exit 1
      fi
    done
    ;;

  after-the-end)
    # Started from a shell. The rest of the last answer's line goes with the program;
    # a line typed after it, during the closing pause, is the shell's next command.
    tm new-session -d -s console -x 100 -y 40 "env PS1='$ ' bash --norc --noprofile -i"
    wait_for '^\$ ?$'
    tm send-keys -t console -l "clear; $(printf '%q ' "$@")"
    tm send-keys -t console Enter
    wait_for '^how many' "$startup"
    tm send-keys -t console -l '1 n left over'
    tm send-keys -t console Enter
    wait_for '^Have a nice day!$'
    tm send-keys -t console -l 'echo typed-for-the-shell-$((6 * 7))'
    tm send-keys -t console Enter
    wait_for '^typed-for-the-shell-42$' 10
    if screen | grep -q 'command not found'; then
      fail "the rest of the last answer's line reached the shell"
    fi
    ;;

  *)
    echo "unknown case: $case_name"
    exit 2
    ;;
esac
echo "$case_name: passed"
