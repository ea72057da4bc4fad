#!/usr/bin/env bash
# Usage: resources.sh PROGRAM.exe VERSION LICENSE
# Reads the Windows resources back from the executable (wrestool, of icoutils): a
# manifest where Windows looks for it (type 24, name 1) that runs the program as
# the user who starts it on current Windows, and version information for VERSION
# with the copyright line of LICENSE.
set -u
export LC_ALL=C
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
expect "manifest: Windows 10 and 11" '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' "$manifest"
expect "manifest: Windows 8.1" '{1f676c76-80e1-4239-95bb-83d0f6d0da78}' "$manifest"
expect "version information: product name" 'ProductName virus-installer' "$version_info"
expect "version information: description" 'FileDescription A mock virus installer for the console' "$version_info"
expect "version information: file version $version" "FileVersion $version" "$version_info"
expect "version information: product version $version" "ProductVersion $version" "$version_info"
copyright=$(grep -m1 '^Copyright (c) ' "$license" | tr -d '\r')
expect "version information: $copyright" "LegalCopyright $copyright, MIT License" "$version_info"
exit "$failed"
