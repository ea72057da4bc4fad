#!/bin/sh
# Usage: node-wasi.sh PROGRAM.wasm [ARGS...]
# Runs a WebAssembly module for WASI under Node's WASI, on this process's standard
# streams, and exits with its status. Node 18 (Debian 12's nodejs) has WASI only
# behind a flag; later versions have it without one. Node's warning that WASI is
# experimental is kept off standard error, which the tests hold empty.
flag=
case $(node --version) in
  v1[0-8].*) flag=--experimental-wasi-unstable-preview1 ;;
esac
exec node $flag --no-warnings "$(dirname "$0")/node-wasi.mjs" "$@"
