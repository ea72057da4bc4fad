#!/usr/bin/env bash
# Usage: resources.sh PROGRAM.exe VERSION LICENSE
# Reads the Windows resources back from the executable (wrestool, of icoutils): a
# manifest where Windows looks for it (type 24, name 1) that runs the program as
# the user who starts it on current Windows, and version information for VERSION
# with the copyright line of LICENSE. The Windows versions the manifest names are
# stated here on their own, and held to packaging/windows-versions too (which the
# README's table and the winget manifest follow): its identifier, names and version.
set -u
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
program=$1 version=$2 license=$3
failed=0
expect() {
  local what=$1 pattern=$2 text=$3
  if grep -q -F -- "$pattern" <<<"$text"; then
    echo "  yes  $what"
  else
    echo "  NO   $what"
    failed=1
  fi
}
manifest=$(wrestool -x --raw --type=24 --name=1 "$program")
version_info=$(wrestool -x --raw --type=16 "$program" | strings -el | paste -sd ' ')
echo "$program:"
expect "manifest: runs as the invoker, never elevated" 'level="asInvoker"' "$manifest"
windows_versions=$(grep -v '^#' "$here/../../packaging/windows-versions" | tr -s ' ')
# ID: the manifest's supportedOS, NAMES and VERSION: its row of packaging/windows-versions.
supported() {
  local id=$1 names=$2 windows_version=$3
  expect "manifest: Windows ${names/,/ and }" "{$id}" "$manifest"
  if grep -q -x -F -- "$id $names $windows_version" <<<"$windows_versions"; then
    echo "  yes  packaging/windows-versions: Windows ${names/,/ and }, $windows_version"
  else
    echo "  NO   packaging/windows-versions: Windows ${names/,/ and }, $windows_version ($id)"
    failed=1
  fi
}
supported 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a 10,11 10.0.0.0
supported 1f676c76-80e1-4239-95bb-83d0f6d0da78 8.1 6.3.9600.0
expect "version information: product name" 'ProductName virus-installer' "$version_info"
expect "version information: description" 'FileDescription A mock virus installer for the console' "$version_info"
expect "version information: file version $version" "FileVersion $version" "$version_info"
expect "version information: product version $version" "ProductVersion $version" "$version_info"
copyright=$(grep -m1 '^Copyright (c) ' "$license" | tr -d '\r')
expect "version information: $copyright" "LegalCopyright $copyright, MIT License" "$version_info"
exit "$failed"
