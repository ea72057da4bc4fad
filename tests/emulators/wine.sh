#!/bin/sh
# Usage: wine.sh PREFIX PROGRAM.exe [ARGS...]
#        wine.sh PREFIX --stop
# Runs a Windows program under Wine in PREFIX, creating and booting the prefix
# on first use. The server is started persistent and the boot is sent to
# /dev/null: Wine's helper processes inherit whatever they are started with and
# would keep a test runner's pipes open long after the program is done.
set -eu
prefix=$(realpath -m "$1")
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

if [ "${1-}" = --stop ]; then
  wineserver -k 2>/dev/null || true
  exit 0
fi

if [ ! -f "$prefix/.booted" ]; then
  mkdir -p "$prefix"
  # Tests start in parallel; one of them boots, the others wait for it.
  (
    flock 9
    if [ ! -f "$prefix/.booted" ]; then
      # Without the lock: the server and the helpers it starts outlive this boot.
      wineserver -p </dev/null >/dev/null 2>&1 9>&- || true
      wineboot -i </dev/null >/dev/null 2>&1 9>&-
      touch "$prefix/.booted"
    fi
  ) 9>"$prefix.lock"
fi
# Again for every program: a server stopped by --stop comes back the same way.
wineserver -p </dev/null >/dev/null 2>&1 || true
exec wine "$@"
