#!/usr/bin/env bash
# Usage: signals.sh -- COMMAND...
# The program handles no signal that ends it: sent each one while it waits for
# an answer, it ends at once and leaves the status a shell reports for that
# signal, 128 plus its number.
set -u
shift
export LC_ALL=C
# With job control on, a program started in the background keeps the default
# actions of SIGINT and SIGQUIT, as one started at a terminal does.
set -m

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for case in INT:130 QUIT:131 HUP:129 TERM:143; do
  signal=${case%%:*} expected=${case#*:}
  rm -f "$work/in" "$work/out"
  mkfifo "$work/in" "$work/out"
  "$@" <"$work/in" >"$work/out" 2>/dev/null &
  pid=$!
  exec {to}>"$work/in" {from}<"$work/out"
  if ! IFS= read -r -t 60 -u "$from" line; then
    echo "SIG$signal: no question came"
    kill -KILL "$pid" 2>/dev/null
    failed=1
  else
    kill -s "$signal" "$pid"
    wait "$pid"
    status=$?
    if [ "$status" = "$expected" ]; then
      echo "SIG$signal: status $status"
    else
      echo "SIG$signal: status $status, expected $expected"
      failed=1
    fi
  fi
  exec {to}>&- {from}<&-
done
exit "$failed"
