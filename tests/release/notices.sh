#!/usr/bin/env bash
# Usage: notices.sh LINK_MAP NOTICES
# Holds the third-party notices of a statically linked executable to what the
# linker really put into it. LINK_MAP is the linker's map (-Wl,-Map): every
# archive with a member taken in, and every object of the toolchain loaded whole,
# holds third-party code. Each entry of NOTICES names its files on a line
# "Linked from: a.a, b.o". Fails when a linked file is in no entry, when an entry
# names a file that is no longer linked, or when an entry has no copyright line.
set -u
export LC_ALL=C
map=$1 notices=$2
failed=0

# Files of the toolchain, by absolute path; the project's own are relative to
# the build folder. The member list ends where the map's next part begins.
linked=$(
  {
    sed -n -E '/^(Discarded input sections|Memory Configuration)/q; s|^(/[^ (]+\.a)\(.*|\1|p' "$map"
    sed -n -E 's|^LOAD (/[^ ]+\.o)$|\1|p' "$map"
  } | xargs -r -n 1 basename | sort -u
)
if [ -z "$linked" ]; then
  echo "no toolchain file found in $map: not a link map?"
  exit 1
fi

# "file<TAB>entry title" for every file an entry names.
named=$(tr -d '\r' <"$notices" | awk '
  /^Linked from: / {
    n = split(substr($0, 14), files, ",")
    for (i = 1; i <= n; i++) { gsub(/ /, "", files[i]); if (files[i] != "") print files[i] "\t" previous }
  }
  { previous = $0 }' | sort)
duplicates=$(cut -f1 <<<"$named" | uniq -d)
if [ -n "$duplicates" ]; then
  echo "named by more than one entry: $duplicates"
  failed=1
fi

echo "linked into the executable, and the entry that names it:"
while read -r file; do
  entry=$(awk -F '\t' -v file="$file" '$1 == file { print $2; exit }' <<<"$named")
  if [ -n "$entry" ]; then
    echo "  $file  ($entry)"
  else
    echo "  $file  NO ENTRY: $(basename "$notices") does not name it"
    failed=1
  fi
done <<<"$linked"

while read -r file; do
  if ! grep -q -x -F "$file" <<<"$linked"; then
    echo "named in $(basename "$notices") but not linked in: $file"
    failed=1
  fi
done < <(cut -f1 <<<"$named" | sort -u)

# Every entry gives copyright lines in its body, between its heading and the next rule.
entries=$(tr -d '\r' <"$notices" | awk '
  function close_entry() { if (state == "body" && !found) print title; state = "" }
  /^Linked from: / { title = previous; state = "heading"; found = 0 }
  /^=+$/ { if (state == "heading") state = "body"; else close_entry() }
  state == "body" && /^Copyright / { found = 1 }
  { previous = $0 }
  END { close_entry() }')
if [ -n "$entries" ]; then
  echo "entries without a copyright line: $entries"
  failed=1
fi

[ "$failed" = 0 ] && echo "every linked component has its notice, and every notice a linked component"
exit "$failed"
