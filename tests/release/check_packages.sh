#!/usr/bin/env bash
# Usage: check_packages.sh [--install] [--tested-page PAGE] DIST WINDOWS_BUILD WEB_BUILD
# Checks a release as its users get it: DIST is the folder packaging/release.sh
# fills, WINDOWS_BUILD the windows-package build folder (its link map, and a Wine
# prefix of its own for the zipped executable), WEB_BUILD the web-package one (the
# module's link map and what the page bundled). The tarballs' build folders, for
# their link maps, are WINDOWS_BUILD's neighbours: tarball-package and
# ARCH-tarball-package for another Debian architecture than amd64.
#   - SHA256SUMS covers every package, and DIST holds a .deb, an .rpm and a tarball
#     for each architecture in packaging/architectures, the zip and the page, all
#     named for it.
#   - Each .deb, .rpm and tarball: lintian and rpmlint, the hardening of the
#     programs (the .deb's and the .rpm's the same, linked dynamically; the
#     tarball's static), the static one run alone in an empty root, its notices and
#     what it takes of the C library against its link map, the tarball unpacked
#     under a prefix as the README says, the README's word on what the programs
#     need against what they do need, and both programs through every fixture and
#     a timed dialogue, under qemu where the architecture is not this machine's.
#   - The zip: the executable's hardening, resources, imports and third-party
#     notices, its texts' line ends, the README's word on the Windows versions
#     against the manifest, and the executable through every fixture under Wine.
#   - The page: at most 512 KiB, a policy that lets it ask nothing of any origin, its
#     notices against what it bundles, and every browser case, from file:// and
#     over HTTP, in Chromium (the web suite runs them in each engine); with
#     --tested-page, not where the page is the same bytes as PAGE, one the web
#     suite has just passed (.ci/run gives build/web's).
#   - The sources: the program's source archive holds the last commit's tracked
#     files and nothing else, under one folder, as reproducibly as the packages,
#     and its release build runs with no git; each tarball's C library is of the
#     source package the release carries and its notices name (c_library_source.sh).
#   - The winget and Scoop manifests made for the zip with an example address, and
#     those of build/ when release.sh made them, against their schemas and
#     their repositories' rules (manifests.py).
# With --install, the .deb of this machine's architecture is also installed with
# apt-get, its man page read, the program run, and the package removed; and each
# .rpm installed into a fresh rpm database under a root of its own, checked, run
# (under qemu for another architecture) and removed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
e2e=$here/../e2e
emulators=$here/../emulators
architectures=$here/../../packaging/architectures
windows_versions=$here/../../packaging/windows-versions
export LC_ALL=C

install=0 tested_page=
while [ $# -gt 0 ]; do
  case $1 in
    --install) install=1; shift ;;
    --tested-page) tested_page=$(realpath "$2"); shift 2 ;;
    *) break ;;
  esac
done
dist=$(realpath "$1") windows_build=$(realpath "$2") web_build=$(realpath "$3")
# The other package builds are its neighbours (build/PRESET, as release.sh makes them).
builds=$(dirname "$windows_build")
web=$here/../web

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
step() { echo "== $*"; }
fail() { echo "FAILED: $*"; failed=1; }

# Every fixture at once, through COMMAND...; LABEL says where it ran.
fixtures() {
  local label=$1 line_end=$2 logs=$3
  shift 3
  local pids=() name
  mkdir -p "$logs"
  for input in "$e2e"/fixtures/*.in; do
    name=$(basename "$input" .in)
    bash "$e2e/run_fixture.sh" "$e2e/fixtures" "$name" "$line_end" -- "$@" >"$logs/$name.log" 2>&1 &
    pids+=("$!:$name")
  done
  for entry in "${pids[@]}"; do
    if wait "${entry%%:*}"; then
      echo "  passed  ${entry#*:}"
    else
      cat "$logs/${entry#*:}.log"
      fail "fixture ${entry#*:} $label"
    fi
  done
}

# How a program for PROCESSOR runs here: as it is, or under its emulator.
runner_for() { [ "$1" = "$(uname -m)" ] || echo "$emulators/qemu-$1.sh"; }

# The line about PACKAGE (its name with VERSION for the version) in the README's
# table of what each package needs.
readme_line() {
  sed -n '/^## What each package needs/,/^## /p' "$1" | grep -F -- "| \`$2\` |" | head -1
}
# The highest version of a symbol set (GLIBC, GLIBCXX) that PROGRAM needs.
needed() { readelf -VW "$1" | grep -o -E "Name: $2_[0-9.]+" | sed "s/^Name: $2_//" | sort -V | tail -1; }
# Passes when version A is at least version B.
at_least() { [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | head -1)" = "$2" ]; }

# The version of a kernel as short as it can be written: 3.2.0 is 3.2.
short_version() { sed -E 's/(\.0)+$//' <<<"$1"; }

# What the README says each Linux package needs, against what its programs need:
# the .rpm's row the glibc and libstdc++ versions of the program the .deb and the
# .rpm hold, the tarball's row the kernel the static program's C library names
# (its ELF note) and no library, and the .deb's Depends line as it is.
check_needs() {
  local readme=$1 deb=$2 rpm_name=$3 tgz_name=$4 program=$5 static_program=$6
  local line glibc glibcxx stated kernel
  line=$(readme_line "$readme" "$rpm_name")
  if [ -z "$line" ]; then
    fail "the README says nothing of $rpm_name"
  else
    glibc=$(needed "$program" GLIBC) glibcxx=$(needed "$program" GLIBCXX)
    stated=$(grep -o -E 'glibc [0-9.]+' <<<"$line" | sed 's/^glibc //')
    if [ -z "$stated" ] || ! at_least "$stated" "$glibc"; then
      fail "the program needs glibc $glibc; the README asks for ${stated:-nothing} in: $line"
    fi
    stated=$(grep -o -E 'GLIBCXX_[0-9.]+' <<<"$line" | sed 's/^GLIBCXX_//')
    if [ -z "$stated" ] || ! at_least "$stated" "$glibcxx"; then
      fail "the program needs libstdc++ GLIBCXX_$glibcxx; the README asks for ${stated:-nothing} in: $line"
    fi
    echo "  the .deb's and the .rpm's program needs glibc $glibc and GLIBCXX_$glibcxx, as the README says"
  fi
  line=$(readme_line "$readme" "$tgz_name")
  if [ -z "$line" ]; then
    fail "the README says nothing of $tgz_name"
  else
    kernel=$(readelf -nW "$static_program" | sed -n -E 's/.*OS: Linux, ABI: ([0-9.]+).*/\1/p')
    kernel=$(short_version "$kernel")
    stated=$(grep -o -E 'Linux [0-9.]+' <<<"$line" | sed 's/^Linux //')
    if [ -z "$kernel" ] || [ -z "$stated" ] || ! at_least "$stated" "$kernel"; then
      fail "the static program's C library needs Linux ${kernel:-(no ABI note)}; the README asks for ${stated:-nothing} in: $line"
    fi
    if grep -q -E 'glibc [0-9]|GLIBCXX' <<<"$line"; then
      fail "the README asks a library of the static program: $line"
    fi
    echo "  the tarball's program needs Linux $kernel and no library, as the README says"
  fi
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -q -F -- "Depends: $depends" "$readme" ||
    fail "the README does not give the .deb's dependencies as they are: Depends: $depends"
  echo "  Depends: $depends, as the README says"
}

# rpmlint's warnings that are kept, each with why; any other warning or error fails.
rpmlint_kept=(
  no-url-tag                 # the project has no address yet
  no-manual-page-for-binary  # rpmlint 2.4 looks for a page named after its section ("1"), not its name
)
check_rpmlint() {
  local report kept unexpected
  report=$(rpmlint -c "$here/../../packaging/rpmlint.toml" "$1" 2>&1)
  echo "$report" | grep -E ': [EW]: ' | sed 's/^/  /'
  kept=$(printf '%s\n' "${rpmlint_kept[@]}")
  unexpected=$(grep -E ': [EW]: ' <<<"$report" | grep -v -F -f <(sed 's/.*/: W: &/' <<<"$kept"))
  if [ -n "$unexpected" ] || ! grep -q ' 0 errors' <<<"$report"; then
    echo "$report"
    fail "rpmlint $(basename "$1")"
  fi
}

# The .rpm installed into a fresh rpm database under a root of its own, its
# files checked, the program run and the package removed. --nodeps: the fresh
# database has no package that provides the C library or libstdc++ it requires
# (the machine's own, outside rpm's knowledge, run it); --ignorearch where the
# package is for another processor than this machine's.
check_rpm_install() {
  local rpm=$1 processor=$2 root=$3
  shift 3
  local runner=("$@") install=(--nodeps)
  [ "$processor" = "$(uname -m)" ] || install+=(--ignorearch)
  mkdir -p "$root"
  # The database where rpm-based systems keep it (Debian's rpm keeps its own in
  # HOME), and without Debian's word that dpkg installs its packages.
  rpm_root() {
    rpm --root "$root" --dbpath /var/lib/rpm "$@" 2> >(grep -v -e 'use Alien instead' -e 'assuming you know what' >&2)
  }
  rpm_root --initdb || { fail "rpm --initdb"; return; }
  rpm_root -i "${install[@]}" "$rpm" || { fail "rpm -i $(basename "$rpm")"; return; }
  local listed file
  listed=$(rpm_root -ql virus-installer)
  for file in /usr/bin/virus-installer /usr/share/man/man1/virus-installer.1.gz \
      /usr/share/licenses/virus-installer/LICENSE /usr/share/doc/virus-installer/README.md; do
    grep -q -x -F "$file" <<<"$listed" || fail "the .rpm does not list $file"
    [ -f "$root$file" ] || fail "$file is not installed"
  done
  rpm_root -qL virus-installer | grep -q -x /usr/share/licenses/virus-installer/LICENSE ||
    fail "the .rpm does not mark its LICENSE as the licence"
  rpm_root -V --nodeps virus-installer || fail "rpm -V: the installed files are not those of the package"
  MANPATH=$root/usr/share/man man virus-installer 2>/dev/null | grep -q 'stage a mock installation' ||
    fail "man does not show the .rpm's page"
  bash "$e2e/run_fixture.sh" "$e2e/fixtures" decline lf -- "${runner[@]}" "$root/usr/bin/virus-installer" ||
    fail "the program the .rpm installed"
  rpm_root -e virus-installer || fail "rpm -e"
  local left
  left=$(find "$root" -path "$root/var" -prune -o ! -type d -print)
  [ -z "$left" ] || fail "left after rpm -e: $left"
  echo "  installed into a fresh rpm database, its files checked, run and removed"
}

# The build folder of the static program for ARCH (its link map), beside WINDOWS_BUILD.
tarball_build() {
  if [ "$1" = amd64 ]; then echo "$builds/tarball-package"; else echo "$builds/$1-tarball-package"; fi
}

check_linux() {
  local processor=$1 arch=$2 machine=$3 system=$4
  local deb_name rpm_name tgz_name deb rpm rpms tgz tree runner=() where=''
  deb_name=virus-installer_VERSION_$arch.deb rpm_name=virus-installer-VERSION-RELEASE.$processor.rpm
  tgz_name=virus-installer-VERSION-$system.tar.gz
  deb=$dist/${deb_name/VERSION/$version} tgz=$dist/${tgz_name/VERSION/$version}
  rpms=("$dist/virus-installer-$version"-*."$processor.rpm")
  rpm=${rpms[0]}
  tree=$work/linux-$arch
  [ -f "$deb" ] || { fail "no $(basename "$deb") in $dist"; return; }
  [ -f "$tgz" ] || { fail "no $(basename "$tgz") in $dist"; return; }
  [ ${#rpms[@]} = 1 ] && [ -f "$rpm" ] || { fail "not one virus-installer-$version-RELEASE.$processor.rpm in $dist"; return; }
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$(basename "$deb") is not for $arch"
  [ "$(rpm -qp --qf '%{ARCH}' "$rpm")" = "$processor" ] || fail "$(basename "$rpm") is not for $processor"
  mapfile -t runner < <(runner_for "$processor")
  if [ ${#runner[@]} -gt 0 ]; then
    where=' under qemu'
    [ -x "${runner[0]}" ] || { fail "no way to run a program for $arch here" && return; }
  fi

  step "lintian $(basename "$deb")"
  # Info tags shown (-I) and failed on too: extra-license-file, for one, would say the
  # licence is there beside the copyright file.
  lintian -I --fail-on error,warning,info --info "$deb" || fail "lintian"

  step "rpmlint $(basename "$rpm")"
  check_rpmlint "$rpm"

  step "hardening of the programs in $(basename "$deb"), $(basename "$rpm") and $(basename "$tgz")"
  mkdir -p "$tree/deb" "$tree/rpm" "$tree/prefix"
  dpkg-deb -x "$deb" "$tree/deb"
  rpm2cpio "$rpm" | (cd "$tree/rpm" && cpio -idm --quiet)
  tar -xzf "$tgz" -C "$tree/prefix" --strip-components=1
  local program=$tree/deb/usr/bin/virus-installer static_program=$tree/prefix/bin/virus-installer
  for packed in "$program" "$tree/rpm/usr/bin/virus-installer" "$static_program"; do
    bash "$here/hardening.sh" "$packed" || fail "hardening of $packed"
    readelf -h "$packed" | grep -q "Machine:.*$machine" || fail "$packed is not built for $arch"
  done
  cmp -s "$program" "$tree/rpm/usr/bin/virus-installer" ||
    fail "the .deb and the .rpm hold different programs"

  step "the static program of $(basename "$tgz") and what it links"
  if readelf -lW "$static_program" | grep -q INTERP || readelf -dW "$static_program" | grep -q NEEDED; then
    fail "the tarball's program asks for a loader or a shared library"
  fi
  bash "$here/alone.sh" "$static_program" "$processor" || fail "the tarball's program alone"
  local map
  map=$(tarball_build "$arch")/virus-installer.map
  bash "$here/libc_members.sh" "$map" || fail "what the tarball's program takes of the C library"
  bash "$here/notices.sh" "$map" "$tree/prefix/share/doc/virus-installer/THIRD-PARTY-NOTICES.txt" ||
    fail "the tarball's third-party notices"
  bash "$here/c_library_source.sh" "$map" "$(tarball_build "$arch")/src/CMakeFiles/virus-installer.dir/main.cpp.o.d" \
    "$tree/prefix/share/doc/virus-installer/THIRD-PARTY-NOTICES.txt" "$dist" ||
    fail "the source of the tarball's C library in the release"

  step "$(basename "$tgz") unpacked under a prefix, as the README says"
  local doc=$tree/prefix/share/doc/virus-installer
  [ -f "$doc/LICENSE" ] || fail "no share/doc/virus-installer/LICENSE in the tarball"
  [ -f "$doc/README.md" ] || fail "no share/doc/virus-installer/README.md in the tarball"
  # The README's picture is not installed, so the installed README shows none.
  if grep -n '!\[' "$doc/README.md"; then fail "the installed README.md shows a picture it does not have"; fi
  # It is the user's: no comment left in it for a maintainer.
  if grep -n '<!--' "$doc/README.md"; then fail "the installed README.md holds a comment for maintainers"; fi
  MANPATH=$tree/prefix/share/man man -w virus-installer >/dev/null || fail "man cannot find the page under the prefix"
  # The static program's notices go with the tarball only: the packages' program links the system's libraries.
  if [ -e "$tree/deb/usr/share/doc/virus-installer/THIRD-PARTY-NOTICES.txt" ] ||
    [ -e "$tree/rpm/usr/share/doc/virus-installer/THIRD-PARTY-NOTICES.txt" ]; then
    fail "the .deb or the .rpm carries the static program's notices"
  fi

  step "what the $arch programs need, as their README says"
  check_needs "$doc/README.md" "$deb" "$rpm_name" "$tgz_name" "$program" "$static_program"

  step "the packed $arch programs$where: the tarball's"
  fixtures "of $arch$where, static" lf "$tree/logs-static" "${runner[@]}" "$static_program"
  step "the packed $arch programs$where: the .deb's and the .rpm's"
  fixtures "of $arch$where" lf "$tree/logs" "${runner[@]}" "$program"

  if [ "$install" = 1 ]; then
    step "rpm -i $(basename "$rpm") into a fresh rpm database$where"
    check_rpm_install "$rpm" "$processor" "$tree/rpm-root" "${runner[@]}"
  fi
  if [ "$install" = 1 ] && [ -z "$where" ]; then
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
}

# The names the README gives the Windows of a supportedOS identifier, from
# packaging/windows-versions; none (and a status of 1) for an identifier it lacks.
windows_names() {
  awk -v id="$1" '!/^#/ && $1 == id { gsub(",", " ", $2); print $2; found = 1 } END { exit !found }' "$windows_versions"
}

check_windows() {
  local zip_name=virus-installer-VERSION-win64.zip zip exe folder prefix=$windows_build/wine-prefix
  zip=$dist/${zip_name/VERSION/$version}
  [ -f "$zip" ] || { fail "no $(basename "$zip") in $dist"; return; }

  step "the zipped executable"
  mkdir -p "$work/zip"
  unzip -q "$zip" -d "$work/zip"
  folder=$(echo "$work"/zip/*)
  exe=$folder/virus-installer.exe
  bash "$here/hardening.sh" "$exe" || fail "hardening of $exe"
  bash "$here/resources.sh" "$exe" "$version" "$folder/LICENSE.txt" || fail "resources"
  bash "$here/imports.sh" "$(command -v x86_64-w64-mingw32-objdump)" "$exe" || fail "imports"
  for text in README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    file "$folder/$text" | grep -q 'CRLF line terminators' || fail "$text has no CR LF line ends"
  done
  # The guide is for the person who runs the program: plain text, no build notes.
  if grep -n -i -E 'cmake|preset|wine|qemu|```|^#' "$folder/README.txt"; then
    fail "README.txt holds Markdown or build notes (the lines above)"
  fi
  # The PowerShell line that checks the zip, as the README gives it.
  local check_line
  check_line=$(grep -m1 '^\$f = Get-Item ' "$readme")
  tr -d '\r' <"$folder/README.txt" | grep -q -x -F -- "    $check_line" ||
    fail "README.txt does not give the README's PowerShell line: $check_line"
  bash "$here/notices.sh" "$windows_build/virus-installer.map" "$folder/THIRD-PARTY-NOTICES.txt" ||
    fail "third-party notices"

  step "the Windows versions the README names, against the manifest"
  local line ids names='' name
  line=$(readme_line "$readme" "$zip_name")
  ids=$(wrestool -x --raw --type=24 --name=1 "$exe" | grep -o -E 'supportedOS Id="\{[0-9a-f-]+\}"' | grep -o -E '[0-9a-f-]{36}')
  [ -n "$ids" ] || fail "the manifest names no supportedOS"
  for id in $ids; do
    windows_names "$id" >/dev/null || fail "the manifest names supportedOS $id, which packaging/windows-versions does not list"
    for name in $(windows_names "$id"); do
      names+=" $name"
      grep -q -E -- "[ ,]$name[ ,)]" <<<"$line" || fail "the manifest names Windows $name; the README does not: $line"
    done
  done
  echo "  Windows$names, as the README says"

  fixtures "under Wine" crlf "$work/wine-logs" "$emulators/wine.sh" "$prefix" "$exe"
  "$emulators/wine.sh" "$prefix" --stop
}

# The page's policy lets it ask nothing of any origin: everything refused but what
# is in the page itself (inline, data: and blob: URLs, the module compiled from it).
check_policy() {
  local policy directive source directives
  policy=$(sed -n 's/.*<meta http-equiv="Content-Security-Policy" content="\([^"]*\)".*/\1/p' "$1" | head -n 1)
  case $policy in
    "default-src 'none';"*) ;;
    *) fail "the page has no policy that refuses all by default: \"$policy\""; return ;;
  esac
  IFS=';' read -r -a directives <<<"$policy"
  for directive in "${directives[@]}"; do
    read -r -a directive <<<"$directive"
    for source in "${directive[@]:1}"; do
      case $source in
        "'none'" | "'unsafe-inline'" | "'wasm-unsafe-eval'" | data: | blob:) ;;
        *) fail "the page's policy lets ${directive[0]} reach $source" ;;
      esac
    done
  done
  echo "  policy: $policy"
}

check_page() {
  local page=$dist/virus-installer-$version.html size
  [ -f "$page" ] || { fail "no $(basename "$page") in $dist"; return; }
  step "the page $(basename "$page")"
  size=$(stat -c %s "$page")
  [ "$size" -le 524288 ] || fail "the page is $size bytes, more than 512 KiB"
  echo "  $size bytes"
  check_policy "$page"
  bash "$here/page_notices.sh" "$page" "$web_build/virus-installer.wasm.map" "$web_build/virus-installer.html.inputs" \
    "$here/../../packaging/page-notices" || fail "the page's notices"
}

step "checksums in $dist"
(cd "$dist" && sha256sum -c --strict SHA256SUMS) || fail "SHA256SUMS in $dist"
for package in "$dist"/*; do
  [ "$(basename "$package")" = SHA256SUMS ] && continue
  grep -q "  $(basename "$package")$" "$dist/SHA256SUMS" || fail "SHA256SUMS does not list $(basename "$package")"
done
version=$(dpkg-deb -f "$(ls "$dist"/*.deb | head -1)" Version)
mapfile -t rows < <(grep -v '^#' "$architectures")
expected=$((${#rows[@]} * 3 + 2))
# Beside the packages: the program's source, and the C library's source package
# (its .dsc and the files that lists).
source_archive=$dist/virus-installer-$version.tar.gz
sources=$(basename "$source_archive")
for dsc in "$dist"/*.dsc; do
  [ -f "$dsc" ] || { fail "no C library's source package (.dsc) in $dist"; continue; }
  sources+=$'\n'$(bash "$here/../../packaging/dsc_files.sh" "$dsc") || fail "$(basename "$dsc")'s files in $dist"
done
[ "$(find "$dist" -type f ! -name SHA256SUMS -printf '%f\n' | grep -c -v -x -F "$sources")" = "$expected" ] ||
  fail "expected $expected packages in $dist beside the sources: a .deb, an .rpm and a tarball per architecture, the zip and the page"
echo "  $expected packages of version $version, and the sources:" $sources
# The zip's README.txt is for Windows users; the README that states what every
# package needs is the one the Linux packages carry.
readme=$work/README.md
tar -xzf "$(ls "$dist"/*-Linux*.tar.gz | head -1)" -O --wildcards '*/share/doc/virus-installer/README.md' >"$readme"

# The program's source as a packager takes it: the last commit's tracked files
# under one folder, nothing else, one time and owner for all, a gzip header
# with no time or name; its release build, with no git, runs the program.
check_source() {
  local top=virus-installer-$version tree=$work/source listing
  step "the program's source $(basename "$source_archive")"
  [ -f "$source_archive" ] || { fail "no $(basename "$source_archive") in $dist"; return; }
  listing=$(TZ=UTC0 tar -tvzf "$source_archive" --numeric-owner)
  [ "$(grep -v -c -E "^[^ ]+ 0/0 " <<<"$listing")" = 0 ] || fail "an entry of the source archive is not owned by 0/0"
  [ "$(awk '{ print $4, $5 }' <<<"$listing" | sort -u | wc -l)" = 1 ] || fail "the source archive's entries have more than one time"
  [ "$(tar -tzf "$source_archive" | grep -c -v "^$top/")" = 0 ] || fail "an entry of the source archive is not under $top/"
  # The gzip header: no name (flag 8), and a time of 0.
  [ "$(od -A n -t x1 -j 3 -N 5 "$source_archive" | tr -d ' ')" = 0000000000 ] ||
    fail "the source archive's gzip header holds a time or a name"
  mkdir -p "$tree/archive" "$tree/commit"
  tar -xzf "$source_archive" -C "$tree/archive"
  git -C "$(git -C "$here" rev-parse --show-toplevel)" archive --prefix="$top/" HEAD | tar -x -C "$tree/commit"
  diff -r "$tree/commit" "$tree/archive" || fail "the source archive is not the last commit's tracked files"
  echo "  $(tar -tzf "$source_archive" | grep -c -v '/$') files, the last commit's, under $top/, $(awk 'NR == 1 { print $4, $5 }' <<<"$listing") UTC, owned by root"
  # Built with no git (GIT_DIR names none), as from a packager's unpacked archive.
  if (cd "$tree/archive/$top" && GIT_DIR=/nonexistent cmake --workflow --preset release >"$tree/build.log" 2>&1); then
    bash "$e2e/run_fixture.sh" "$e2e/fixtures" decline lf -- "$tree/archive/$top/build/release/virus-installer" ||
      fail "the program built from the source archive"
    echo "  its release build, with no git, runs the program"
  else
    tail -n 30 "$tree/build.log"
    fail "the release build from the source archive"
  fi
  # The C library's source package unpacked as its users would: dpkg-source
  # checks each file against the .dsc and applies Debian's patches (with no
  # Debian keyring here it cannot check the .dsc's signature; apt checked the
  # files against the archive's signed index as it fetched them).
  local dsc unpacked
  for dsc in "$dist"/*.dsc; do
    step "the C library's source package $(basename "$dsc")"
    unpacked=$work/c-library/$(basename "$dsc" .dsc)
    mkdir -p "$work/c-library"
    if dpkg-source -x "$dsc" "$unpacked" >"$work/dpkg-source.log" 2>&1 &&
      [ "$(dpkg-parsechangelog -l "$unpacked/debian/changelog" -S Version)" = "$(sed -n 's/^Version: //p' "$dsc")" ]; then
      echo "  dpkg-source -x unpacks it, at the version its .dsc names"
    else
      tail -n 20 "$work/dpkg-source.log"
      fail "dpkg-source -x $(basename "$dsc")"
    fi
    rm -rf "$work/c-library"
  done
}

# The manifests of the zip for an example address, once with the zip as it is,
# and once with its program under a version that YAML would read as a number.
check_manifests() {
  local zip=$dist/virus-installer-$version-win64.zip example=https://example.org/virus-installer/download/
  local odd=1.10 case_zip intact=1
  step "winget's and Scoop's manifests of $(basename "$zip"), for $example"
  [ -f "$zip" ] || { fail "no $(basename "$zip") in $dist"; return; }
  python3 "$here/../../packaging/manifests.py" "$zip" "$example" "$work/manifests/$version" "$windows_build" >/dev/null &&
    /usr/bin/python3 "$here/manifests.py" "$work/manifests/$version" "$zip" || { fail "the manifests of $(basename "$zip")"; intact=0; }
  step "the manifests of the same program packed as version $odd"
  mkdir -p "$work/odd/virus-installer-$odd-win64"
  unzip -q -j "$zip" '*/virus-installer.exe' -d "$work/odd/virus-installer-$odd-win64"
  case_zip=$work/odd/virus-installer-$odd-win64.zip
  (cd "$work/odd" && zip -q -r "$case_zip" "virus-installer-$odd-win64")
  python3 "$here/../../packaging/manifests.py" "$case_zip" "$example" "$work/manifests/$odd" "$windows_build" >/dev/null &&
    /usr/bin/python3 "$here/manifests.py" "$work/manifests/$odd" "$case_zip" || { fail "the manifests of version $odd"; intact=0; }
  # And the check fails each rule broken once, in a copy of the first ones: FILE
  # (the winget file's kind, or scoop) and the sed script that breaks it.
  step "the manifests' check, on manifests each broken once"
  local folder=manifests/v/virus-installer/virus-installer/$version id=virus-installer.virus-installer
  local -A files=([version]=$folder/$id.yaml [installer]=$folder/$id.installer.yaml
    [locale]=$folder/$id.locale.en-US.yaml [scoop]=bucket/virus-installer.json)
  local broken=(
    "installer|s/(InstallerSha256: '?[0-9A-F]{63})[^0]/\10/;t;s/(InstallerSha256: '?[0-9A-F]{63})0/\11/|a hash off by one character"
    "scoop|s/(\"hash\": \"[0-9a-f]{63})[^0]/\10/;t;s/(\"hash\": \"[0-9a-f]{63})0/\11/|a hash off by one character"
    "installer|s/^InstallerType: zip$/&\nSilentMode: 'yes'/|a field the schema does not name"
    "installer|s#InstallerUrl: https:#InstallerUrl: http:#|an http address"
    "installer|s/^ReleaseDate: '(.*)'$/ReleaseDate: \\1/|a date a YAML reader takes for one"
    "locale|s/^PackageLocale: en-US$/PackageLocale: en-GB/|a locale that is not the default one"
    "installer|s/win64\\\\/win64\\\\bin\\\\/|a nested program not in the zip"
    "scoop|1s/^/\xef\xbb\xbf/|a byte-order mark"
  )
  local entry kind script what copy=$work/manifests/broken
  # Where the manifests as made fail already, every broken copy fails for that.
  [ "$intact" = 1 ] || { echo "  not tried: the manifests as made fail already"; broken=(); }
  for entry in "${broken[@]}"; do
    IFS='|' read -r kind script what <<<"$entry"
    rm -rf "$copy" && cp -r "$work/manifests/$version" "$copy"
    sed -i -E "$script" "$copy/${files[$kind]}"
    if cmp -s "$copy/${files[$kind]}" "$work/manifests/$version/${files[$kind]}"; then
      fail "the manifests' check case \"$what\" changed nothing in ${files[$kind]}"
    elif /usr/bin/python3 "$here/manifests.py" "$copy" "$zip" >"$work/broken.log"; then
      fail "the manifests' check passes $kind's manifest with $what"
    else
      echo "  fails $kind's manifest with $what: $(head -n 1 "$work/broken.log" | sed 's/^ *//')"
    fi
  done
  if [ -d "$builds/manifests" ]; then
    step "the manifests release.sh wrote, in $builds/manifests and $builds/bucket"
    /usr/bin/python3 "$here/manifests.py" "$builds" "$zip" || fail "the manifests in $builds"
  fi
}

# Each package is checked beside the others, and its report shown whole: CHECK
# ARGS... runs with its report kept in LOG.
pids=() logs=()
beside() {
  local log=$1
  shift
  logs+=("$log")
  ("$@"; exit "$failed") >"$log" 2>&1 &
  pids+=($!)
}
beside "$work/check-source.log" check_source
beside "$work/check-manifests.log" check_manifests
for row in "${rows[@]}"; do
  read -r processor arch machine system <<<"$row"
  beside "$work/check-$arch.log" check_linux "$processor" "$arch" "$machine" "$system"
done
beside "$work/check-windows.log" check_windows
beside "$work/check-page.log" check_page
for i in "${!pids[@]}"; do
  wait "${pids[i]}" || failed=1
  cat "${logs[i]}"
done

# The timed dialogues once all else is done: a program keeps a processor busy
# through its pauses and its reader needs one of its own, so as many run at once
# as there are pairs of processors, and at least one.
pairs=$(($(nproc) / 2))
# Passes when the job PID, once it ends, wrote 0 in STATUS: bash may have
# forgotten a status by then, when wait -n below took the job in.
finished() {
  wait "$1" 2>/dev/null
  [ "$(cat "$2" 2>/dev/null)" = 0 ]
}
[ "$pairs" -ge 1 ] || pairs=1
pace_archs=()
for row in "${rows[@]}"; do
  read -r processor arch machine system <<<"$row"
  mapfile -t runner < <(runner_for "$processor")
  # The tarball's static program, and the one the .deb and the .rpm share.
  for kind in tarball deb; do
    program=$work/linux-$arch/prefix/bin/virus-installer
    [ "$kind" = tarball ] || program=$work/linux-$arch/deb/usr/bin/virus-installer
    [ -x "$program" ] || continue
    while [ "$(jobs -rp | wc -l)" -ge "$pairs" ]; do wait -n; done
    (bash "$e2e/pace.sh" 1 "2 yes" -- "${runner[@]}" "$program"; echo $? >"$work/pace-$arch-$kind.status") \
      >"$work/pace-$arch-$kind.log" 2>&1 &
    pace_archs+=("$!:$arch-$kind")
  done
done
# The page's browser cases, a pair of processors each like the dialogues: the
# Worker spins one, the browser needs one. In Chromium alone: the web suite runs
# them in every engine on the page the web preset builds from the same sources,
# and what could go wrong between that build and the release (a step missed, a
# stale file) shows in any engine, at a third of the time.
page=$dist/virus-installer-$version.html
page_runs=()
page_tested=0
if [ -f "$page" ] && [ -n "$tested_page" ] && cmp -s "$page" "$tested_page"; then
  page_tested=1
elif [ -f "$page" ]; then
  mapfile -t page_cases < <(node "$web/page.mjs" --list | grep ' chromium ')
  [ ${#page_cases[@]} -gt 0 ] || fail "page.mjs --list names no case in Chromium"
  for case_engine_origin in "${page_cases[@]}"; do
    read -r case engine origin <<<"$case_engine_origin"
    while [ "$(jobs -rp | wc -l)" -ge "$pairs" ]; do wait -n; done
    (node "$web/page.mjs" "$case" "$engine" "$origin" "$page"; echo $? >"$work/page-$case-$engine-$origin.status") \
      >"$work/page-$case-$engine-$origin.log" 2>&1 &
    page_runs+=("$!:$case $engine $origin")
  done
fi
for entry in "${pace_archs[@]}"; do
  arch=${entry#*:}
  step "the pace of the packed ${arch%-*} program of the ${arch#*-}"
  if finished "${entry%%:*}" "$work/pace-$arch.status"; then
    echo "  on time  pace: 2 viruses, accepted"
  else
    cat "$work/pace-$arch.log"
    fail "the pace of the $arch program"
  fi
done
if [ "$page_tested" = 1 ]; then
  step "the page in Chromium"
  echo "  not run again: the same bytes as $tested_page, whose cases the web suite ran in every engine"
fi
[ ${#page_runs[@]} -eq 0 ] || step "the page in Chromium"
for entry in "${page_runs[@]}"; do
  read -r case engine origin <<<"${entry#*:}"
  if finished "${entry%%:*}" "$work/page-$case-$engine-$origin.status"; then
    echo "  passed  $case in $engine from $origin"
  else
    cat "$work/page-$case-$engine-$origin.log"
    fail "the page: $case in $engine from $origin"
  fi
done

[ "$failed" = 0 ] && echo "the packages are sound"
exit "$failed"
