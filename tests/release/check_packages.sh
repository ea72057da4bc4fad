#!/usr/bin/env bash
# Usage: check_packages.sh [--install] LINUX_PACKAGES WINDOWS_PACKAGES WINE_PREFIX
# Checks the packages of the two package workflows as a user gets them: the
# checksums, Debian's own checker on the .deb, the hardening of the program in
# every package, the Windows executable's resources, imports and third-party
# notices, and the zipped executable through the fixtures under Wine (in
# WINE_PREFIX). With --install it also installs the .deb with apt-get, reads its
# man page, runs it and removes it.
set -u
install=0
if [ "$1" = --install ]; then
  install=1
  shift
fi
linux=$(realpath "$1") windows=$(realpath "$2") prefix=$3
here=$(cd "$(dirname "$0")" && pwd)
e2e=$here/../e2e
wine_run=$here/../../cmake/wine-run.sh
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
step() { echo "== $*"; }
fail() { echo "FAILED: $*"; failed=1; }

deb=$(echo "$linux"/*.deb) tgz=$(echo "$linux"/*.tar.gz) zip=$(echo "$windows"/*.zip)
version=$(dpkg-deb -f "$deb" Version)

step "checksums"
for dir in "$linux" "$windows"; do
  (cd "$dir" && sha256sum -c --strict SHA256SUMS) || fail "SHA256SUMS in $dir"
  for package in "$dir"/*.deb "$dir"/*.tar.gz "$dir"/*.zip; do
    [ -e "$package" ] || continue
    grep -q "  $(basename "$package")$" "$dir/SHA256SUMS" || fail "SHA256SUMS does not list $(basename "$package")"
  done
done

step "lintian $(basename "$deb")"
# Info tags too: extra-license-file, for one, would say the licence is there twice.
lintian --fail-on error,warning,info --info "$deb" || fail "lintian"

step "hardening of the packed programs"
mkdir -p "$work/deb" "$work/tgz" "$work/zip"
dpkg-deb -x "$deb" "$work/deb"
tar -xzf "$tgz" -C "$work/tgz"
unzip -q "$zip" -d "$work/zip"
exe=$(echo "$work"/zip/*/virus-installer.exe)
for program in "$work/deb/usr/bin/virus-installer" "$work"/tgz/*/bin/virus-installer "$exe"; do
  bash "$here/hardening.sh" "$program" || fail "hardening of $program"
done

step "$(basename "$tgz") unpacked under a prefix, as the README says"
mkdir -p "$work/prefix"
tar -xzf "$tgz" -C "$work/prefix" --strip-components=1
[ -f "$work/prefix/share/doc/virus-installer/LICENSE" ] || fail "no share/doc/virus-installer/LICENSE in the tarball"
MANPATH=$work/prefix/share/man man -w virus-installer >/dev/null || fail "man cannot find the page under the prefix"
bash "$e2e/run_fixture.sh" "$e2e/fixtures" decline lf -- "$work/prefix/bin/virus-installer" ||
  fail "the unpacked program"

step "the zipped executable"
bash "$here/resources.sh" "$exe" "$version" || fail "resources"
bash "$e2e/check_imports.sh" "$(command -v x86_64-w64-mingw32-objdump)" "$exe" || fail "imports"
for text in README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
  file "$work"/zip/*/"$text" | grep -q 'CRLF line terminators' || fail "$text has no CR LF line ends"
done
# The map the packed executable was linked with lies at the top of its build folder.
bash "$here/notices.sh" "$windows/../virus-installer.map" "$(echo "$work"/zip/*/THIRD-PARTY-NOTICES.txt)" ||
  fail "third-party notices"
pids=()
for input in "$e2e"/fixtures/*.in; do
  name=$(basename "$input" .in)
  bash "$e2e/run_fixture.sh" "$e2e/fixtures" "$name" crlf -- "$wine_run" "$prefix" "$exe" \
    >"$work/$name.log" 2>&1 &
  pids+=("$!:$name")
done
for entry in "${pids[@]}"; do
  if wait "${entry%%:*}"; then
    echo "  passed  ${entry#*:}"
  else
    cat "$work/${entry#*:}.log"
    fail "fixture ${entry#*:} under Wine"
  fi
done
"$wine_run" "$prefix" --stop

if [ "$install" = 1 ]; then
  step "apt-get install $(basename "$deb")"
  if DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" >"$work/apt.log" 2>&1; then
    man -w virus-installer || fail "man cannot find the page"
    man virus-installer 2>/dev/null | grep -q 'stage a mock installation' || fail "man does not show the page"
    bash "$e2e/run_fixture.sh" "$e2e/fixtures" decline lf -- virus-installer || fail "the installed program"
    DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y virus-installer >>"$work/apt.log" 2>&1 ||
      fail "apt-get remove"
    left=$(ls -d /usr/bin/virus-installer /usr/share/doc/virus-installer /usr/share/man/man1/virus-installer.1.gz 2>/dev/null)
    [ -z "$left" ] || fail "left after removal: $left"
    echo "installed, read, run and removed"
  else
    cat "$work/apt.log"
    fail "apt-get install"
  fi
fi

[ "$failed" = 0 ] && echo "the packages are sound"
exit "$failed"
