#!/usr/bin/env bash
# Usage: check_packages.sh [--install] [--linux DIR]... [--windows DIR WINE_PREFIX]
# Checks the packages of the package workflows as a user gets them.
#   --linux DIR    a .deb and a .tar.gz for one architecture: the checksums,
#                  Debian's own checker, the hardening of the program in both, the
#                  tarball unpacked under a prefix as the README says, and the packed
#                  program through every fixture and a timed dialogue, under qemu
#                  where the architecture is not this machine's.
#   --windows DIR WINE_PREFIX
#                  the .zip: the checksums, the executable's hardening, resources,
#                  imports and third-party notices, its texts' line ends, and the
#                  zipped executable through every fixture under Wine.
# With --install, a .deb of this machine's architecture is also installed with
# apt-get, its man page read, the program run, and the package removed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
e2e=$here/../e2e
wine_run=$here/../../cmake/wine-run.sh
export LC_ALL=C

install=0 linux_dirs=() windows_dir='' wine_prefix=''
while [ $# -gt 0 ]; do
  case $1 in
    --install) install=1 ;;
    --linux) linux_dirs+=("$(realpath "$2")") && shift ;;
    --windows) windows_dir=$(realpath "$2") wine_prefix=$3 && shift 2 ;;
    *) echo "unknown argument: $1" && exit 2 ;;
  esac
  shift
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
step() { echo "== $*"; }
fail() { echo "FAILED: $*"; failed=1; }

checksums() {
  local dir=$1
  (cd "$dir" && sha256sum -c --strict SHA256SUMS) || fail "SHA256SUMS in $dir"
  for package in "$dir"/*.deb "$dir"/*.tar.gz "$dir"/*.zip; do
    [ -e "$package" ] || continue
    grep -q "  $(basename "$package")$" "$dir/SHA256SUMS" || fail "SHA256SUMS does not list $(basename "$package")"
  done
}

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

check_linux() {
  local dir=$1
  local deb tgz arch tree runner=() where=''
  deb=$(echo "$dir"/*.deb) tgz=$(echo "$dir"/*.tar.gz)
  arch=$(dpkg-deb -f "$deb" Architecture)
  tree=$work/linux-$arch
  if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    case $arch in
      arm64) runner=(qemu-aarch64 -L /usr/aarch64-linux-gnu) where=' under qemu' ;;
      *) fail "no way to run a program for $arch here" && return ;;
    esac
  fi

  step "checksums in $dir"
  checksums "$dir"

  # The names say the architecture the way users look for it: Debian's name in the
  # .deb's, the processor's in the tarball's (none for x86-64, as CPack has it).
  local version machine suffix
  version=$(dpkg-deb -f "$deb" Version)
  case $arch in
    amd64) machine='X86-64' suffix='' ;;
    arm64) machine='AArch64' suffix='-aarch64' ;;
  esac
  [ "$(basename "$deb")" = "virus-installer_${version}_${arch}.deb" ] || fail "$(basename "$deb") is misnamed"
  [ "$(basename "$tgz")" = "virus-installer-${version}-Linux${suffix}.tar.gz" ] || fail "$(basename "$tgz") is misnamed"

  step "lintian $(basename "$deb")"
  # Info tags shown (-I) and failed on too: extra-license-file, for one, would say the
  # licence is there beside the copyright file.
  lintian -I --fail-on error,warning,info --info "$deb" || fail "lintian"

  step "hardening of the programs in $(basename "$deb") and $(basename "$tgz")"
  mkdir -p "$tree/deb" "$tree/prefix"
  dpkg-deb -x "$deb" "$tree/deb"
  tar -xzf "$tgz" -C "$tree/prefix" --strip-components=1
  for program in "$tree/deb/usr/bin/virus-installer" "$tree/prefix/bin/virus-installer"; do
    bash "$here/hardening.sh" "$program" || fail "hardening of $program"
  done

  step "$(basename "$tgz") unpacked under a prefix, as the README says"
  [ -f "$tree/prefix/share/doc/virus-installer/LICENSE" ] || fail "no share/doc/virus-installer/LICENSE in the tarball"
  MANPATH=$tree/prefix/share/man man -w virus-installer >/dev/null || fail "man cannot find the page under the prefix"
  cmp -s "$tree/deb/usr/bin/virus-installer" "$tree/prefix/bin/virus-installer" ||
    fail "the .deb and the tarball hold different programs"
  readelf -h "$tree/deb/usr/bin/virus-installer" | grep -q "Machine:.*$machine" ||
    fail "the program in $(basename "$deb") is not built for $arch"

  step "the packed $arch program$where"
  fixtures "of $arch$where" lf "$tree/logs" "${runner[@]}" "$tree/prefix/bin/virus-installer"
  bash "$e2e/pace.sh" 1 "2 yes" -- "${runner[@]}" "$tree/prefix/bin/virus-installer" >"$tree/pace.log" 2>&1 ||
    { cat "$tree/pace.log" && fail "the pace of the $arch program$where"; }
  echo "  on time  pace: 2 viruses, accepted"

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

check_windows() {
  local dir=$1 prefix=$2
  local zip exe version
  zip=$(echo "$dir"/*.zip)
  version=$(basename "$zip" -win64.zip)
  version=${version#virus-installer-}

  step "checksums in $dir"
  checksums "$dir"

  step "the zipped executable"
  mkdir -p "$work/zip"
  unzip -q "$zip" -d "$work/zip"
  exe=$(echo "$work"/zip/*/virus-installer.exe)
  bash "$here/hardening.sh" "$exe" || fail "hardening of $exe"
  bash "$here/resources.sh" "$exe" "$version" || fail "resources"
  bash "$e2e/check_imports.sh" "$(command -v x86_64-w64-mingw32-objdump)" "$exe" || fail "imports"
  for text in README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    file "$work"/zip/*/"$text" | grep -q 'CRLF line terminators' || fail "$text has no CR LF line ends"
  done
  # The map the packed executable was linked with lies at the top of its build folder.
  bash "$here/notices.sh" "$dir/../virus-installer.map" "$(echo "$work"/zip/*/THIRD-PARTY-NOTICES.txt)" ||
    fail "third-party notices"
  fixtures "under Wine" crlf "$work/wine-logs" "$wine_run" "$prefix" "$exe"
  "$wine_run" "$prefix" --stop
}

# Each folder is checked beside the others, and its report shown whole.
pids=() logs=()
for dir in "${linux_dirs[@]}"; do
  logs+=("$work/check-${#logs[@]}.log")
  (check_linux "$dir"; exit "$failed") >"${logs[-1]}" 2>&1 &
  pids+=($!)
done
if [ -n "$windows_dir" ]; then
  logs+=("$work/check-${#logs[@]}.log")
  (check_windows "$windows_dir" "$wine_prefix"; exit "$failed") >"${logs[-1]}" 2>&1 &
  pids+=($!)
fi
for i in "${!pids[@]}"; do
  wait "${pids[i]}" || failed=1
  cat "${logs[i]}"
done

[ "$failed" = 0 ] && echo "the packages are sound"
exit "$failed"
