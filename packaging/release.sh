#!/usr/bin/env bash
# Usage: bash packaging/release.sh
# Runs the package workflows, each logged to build/PRESET.log, failing on any
# compiler note or warning, and gathers their packages (the page's HTML file
# among them) in build/dist/ with one SHA256SUMS that covers them all.
set -euo pipefail
cd "$(dirname "$0")/.."

mkdir -p build
presets=(package arm64-package tarball-package arm64-tarball-package windows-package web-package)
for preset in "${presets[@]}"; do
  log=build/$preset.log
  # A package of an earlier version must not join this release.
  rm -rf "build/$preset/packages"
  if ! cmake --workflow --preset "$preset" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "the $preset workflow failed (all of it is in $log)"
    exit 1
  fi
  if grep -E -i '(warning|note): ' "$log"; then
    echo "the $preset build printed the compiler notes or warnings above"
    exit 1
  fi
done

dist=build/dist
rm -rf "$dist"
mkdir -p "$dist"
for preset in "${presets[@]}"; do
  find "build/$preset/packages" -maxdepth 1 -type f \
    \( -name '*.deb' -o -name '*.rpm' -o -name '*.tar.gz' -o -name '*.zip' -o -name '*.html' \) -exec cp {} "$dist"/ \;
done
# Listed before SHA256SUMS exists, in the same order whatever the builder's locale.
packages=$(cd "$dist" && find . -type f -printf '%P\n' | LC_ALL=C sort)
(cd "$dist" && xargs -d '\n' sha256sum -- <<<"$packages" >SHA256SUMS)
echo "== $dist"
cat "$dist/SHA256SUMS"
