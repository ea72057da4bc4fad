#!/usr/bin/env bash
# Usage: bash packaging/release.sh
# Runs the package workflows, each logged to build/PRESET.log, failing on any
# compiler note or warning, and gathers in build/dist/, with one SHA256SUMS that
# covers them all: their packages (the page's HTML file among them), the
# program's source at the last commit (git archive), and the Debian source
# package of the C library the static tarballs link, fetched with apt-get source
# (kept in build/c-library-source/ for the next release).
#
# With VIRUS_INSTALLER_RELEASE_URL set to the https address of the folder the
# release is downloaded from, packaging/manifests.py also writes the winget and
# Scoop manifests for the zip there, as their repositories lay them out:
# build/manifests/ as winget-pkgs' folder of that name, build/bucket/ as a bucket's.
# An address that is not such stops it before it builds anything.
set -euo pipefail
cd "$(dirname "$0")/.."

# An address the manifests cannot use stops the release here, not once it is built.
if [ -n "${VIRUS_INSTALLER_RELEASE_URL-}" ] &&
  ! problem=$(python3 packaging/manifests.py --check-url "$VIRUS_INSTALLER_RELEASE_URL" 2>&1); then
  echo "VIRUS_INSTALLER_RELEASE_URL: ${problem#manifests.py: }; nothing was built"
  exit 1
fi

# The source archive is the last commit's: the packages must be made from it too.
if ! git diff --quiet HEAD --; then
  git status --short --untracked-files=no
  echo "the tracked files above differ from the last commit: commit them first, as the release's source archive is the commit's"
  exit 1
fi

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

# The program's source: every tracked file under virus-installer-VERSION/, with
# the packages' modes, owner and time (the one the build gave them, from the last
# commit or SOURCE_DATE_EPOCH) and a gzip header with no time or name.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" build/package/CMakeCache.txt; }
name=$(cache_value CMAKE_PROJECT_NAME) version=$(cache_value CMAKE_PROJECT_VERSION)
epoch=$(sed -n 's/^set(CPACK_VIRUS_INSTALLER_EPOCH "\([0-9]*\)")$/\1/p' build/package/CPackConfig.cmake)
tree=build/source-archive
rm -rf "$tree"
mkdir -p "$tree"
git archive --format=tar --prefix="$name-$version/" HEAD | tar -x -C "$tree" --no-same-owner
chmod -R u=rwX,go=rX "$tree"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@"$epoch" --format=gnu \
  -C "$tree" -cf - "$name-$version" | gzip -9 -n >"$dist/$name-$version.tar.gz"
rm -rf "$tree"

# The C library's source package, of each static tarball's libc.a (its build
# names it): its .dsc and the files that lists, as Debian's source packages serve
# them. apt checks them against the archive's signed index as it fetches them.
cache=build/c-library-source
mapfile -t sources < <(cat build/tarball-package/c-library-source build/arm64-tarball-package/c-library-source | sort -u)
for source in "${sources[@]}"; do
  read -r package source_version <<<"$source"
  dsc=${package}_${source_version#*:}.dsc folder=$cache/$package-$source_version
  if ! bash packaging/dsc_files.sh "$folder/$dsc" >/dev/null 2>&1; then
    rm -rf "$folder" && mkdir -p "$folder"
    if ! (cd "$folder" && apt-get -o APT::Sandbox::User=root source --download-only "$package=$source_version") \
        >"$folder.log" 2>&1; then
      cat "$folder.log"
      echo "apt-get source could not fetch $package $source_version, which the static tarballs link (a deb-src entry: .ci/setup adds one)"
      exit 1
    fi
  fi
  bash packaging/dsc_files.sh "$folder/$dsc" | while read -r file; do cp "$folder/$file" "$dist"/; done
done

# Listed before SHA256SUMS exists, in the same order whatever the builder's locale.
packages=$(cd "$dist" && find . -type f -printf '%P\n' | LC_ALL=C sort)
(cd "$dist" && xargs -d '\n' sha256sum -- <<<"$packages" >SHA256SUMS)

rm -rf build/manifests build/bucket
if [ -n "${VIRUS_INSTALLER_RELEASE_URL-}" ]; then
  python3 packaging/manifests.py "$dist/$name-$version-win64.zip" "$VIRUS_INSTALLER_RELEASE_URL" build
else
  echo "no winget or Scoop manifest written: VIRUS_INSTALLER_RELEASE_URL does not give the address the release is downloaded from"
fi
echo "== $dist"
cat "$dist/SHA256SUMS"
