#!/usr/bin/env bash
# Usage: dsc_files.sh DSC
# Prints the name of a Debian source package's .dsc and of each file it lists,
# one a line, once each is checked against the SHA-256 sum the .dsc gives it (in
# the .dsc's folder). Fails when one is missing or differs, as dpkg-source -x would.
set -euo pipefail
dsc=$1
folder=$(dirname "$dsc")
sums=$(awk '/^Checksums-Sha256:/ { on = 1; next } on && /^ / { print $1 "  " $3; next } { on = 0 }' "$dsc")
[ -n "$sums" ] || { echo "$dsc lists no file"; exit 1; }
(cd "$folder" && sha256sum --quiet --strict -c <<<"$sums") >&2
basename "$dsc"
cut -d ' ' -f 3 <<<"$sums"
