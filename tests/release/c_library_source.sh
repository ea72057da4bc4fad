#!/usr/bin/env bash
# Usage: c_library_source.sh LINK_MAP DEPFILE NOTICES DIST
# Holds a static program's C library to the source its release carries. LINK_MAP
# is the linker's map (-Wl,-Map), DEPFILE the compiler's dependency file of a
# source that includes the C library's headers, NOTICES the notices that go with
# the program, DIST the release. The libc.a the map names, and the headers the
# compiler read, must be of one Debian package of one source package and version
# (dpkg's record); the notices must name that source package, that version and
# its .dsc; DIST must hold the .dsc and every file it lists, as the .dsc's sums
# give them, and the program's source archive the notices name. So a C library
# updated on the build machine fails here until the release carries its source.
set -u
export LC_ALL=C
map=$1 depfile=$2 notices=$3 dist=$4
here=$(cd "$(dirname "$0")" && pwd)
failed=0

# "PACKAGE SOURCE SOURCE_VERSION" of the Debian package that owns FILE.
owner() {
  local package
  package=$(dpkg-query -S "$(realpath "$1")" 2>/dev/null | sed 's/: \/.*//')
  [ -n "$package" ] || return 1
  package=${package%%,*}
  echo "$package $(dpkg-query -W -f='${source:Package} ${source:Version}' "$package")"
}

libc=$(sed -n -E '/^(Discarded input sections|Memory Configuration)/q; s|^(/[^ (]+/libc\.a)\(.*|\1|p' "$map" | sort -u)
if [ "$(wc -l <<<"$libc")" != 1 ] || [ -z "$libc" ]; then
  echo "not one libc.a in $map: ${libc:-none}"
  exit 1
fi
read -r package source version < <(owner "$libc") || { echo "no Debian package owns $libc"; exit 1; }
echo "  $libc is of $package, built from $source $version"

# Every header the compiler read of a C library's package (libc6-dev and its
# cross forms) is the linked one's, or the program holds code of another source.
# A header of several architectures' packages (Multi-Arch: same, so of one
# version) is the linked one's when that is among them.
mapfile -t headers < <(tr ' \\' '\n\n' <"$depfile" | grep -E '\.h$' | sort -u)
others=$(dpkg-query -S "${headers[@]}" 2>/dev/null | grep -E '^libc6-dev' | sed 's/: \/.*//' |
  awk -v package="$package" '{ n = split($0, owners, ", "); for (i = 1; i <= n; i++) if (owners[i] == package) next; print }' |
  sort -u)
if [ ${#headers[@]} = 0 ]; then
  echo "no header in $depfile"
  failed=1
elif [ -n "$others" ]; then
  echo "the compiler read headers of another C library package than $package's: $(tr '\n' ' ' <<<"$others")"
  failed=1
else
  echo "  and the compiler read that package's headers"
fi

dsc=${source}_${version#*:}.dsc
text=$(tr -d '\r' <"$notices" | tr -s ' \n' '  ')
for named in "source package $source $version" "$dsc and the files it lists"; do
  grep -q -F -- "$named" <<<"$text" ||
    { echo "$(basename "$notices") does not name \"$named\" (were they made before the C library changed?)"; failed=1; }
done

if [ ! -f "$dist/$dsc" ]; then
  echo "no $dsc in $dist: the release does not carry the C library's source"
  failed=1
elif files=$(bash "$here/../../packaging/dsc_files.sh" "$dist/$dsc"); then
  echo "  in the release, as its .dsc gives them: $(tr '\n' ' ' <<<"$files")"
else
  echo "the files $dsc lists are not all in $dist as it gives them"
  failed=1
fi

archive=$(grep -o -E "The program's source: [^ ,]+\.tar\.gz" <<<"$text" | sed 's/.* //')
if [ -z "$archive" ] || [ ! -f "$dist/$archive" ]; then
  echo "the program's source the notices name (${archive:-none}) is not in $dist"
  failed=1
else
  echo "  and the program's source, $archive"
fi
exit "$failed"
