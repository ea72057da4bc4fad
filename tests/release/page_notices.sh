#!/usr/bin/env bash
# Usage: page_notices.sh PAGE.html LINK_MAP INPUTS TABLE [ROOT]
# Holds the notices the page carries (the titles of its notices section) to what
# it really bundles: the project itself; every archive or object of the system
# that the module's LINK_MAP shows linked, through TABLE (packaging/page-notices),
# which gives each its notice or none; and every npm package of which INPUTS (the
# files esbuild bundled, under ROOT, the source folder by default) holds a file, by
# its name and version: the package whose folder holds the file most closely, so
# one installed in another's (node_modules/a/node_modules/b/) is b. Fails on
# anything bundled with no notice or no row in TABLE, and on a notice for nothing
# bundled.
set -u
export LC_ALL=C
page=$1 map=$2 inputs=$3 table=$4
failed=0
root=${5:-$(cd "$(dirname "$0")/../.." && pwd)}

expected=$(
  echo virus-installer
  # The system's archives and objects the linker put in, by file name.
  grep -o -E '/usr/[^ ()]+\.(a|o)\b' "$map" | sort -u | while read -r path; do
    name=$(basename "$path")
    row=$(grep -v '^#' "$table" | sed -E 's/  +/\t/g' | awk -F '\t' -v n="$name" '$1 == n')
    if [ -z "$row" ]; then
      echo "NO-ROW $name"
    else
      title=$(cut -f2 <<<"$row")
      [ "$title" = - ] || echo "$title"
    fi
  done
  # The npm packages bundled, with the versions installed.
  sed -n -E 's#^((node_modules/(@[^/]+/)?[^/]+/)+).*#\1#p' "$inputs" | sort -u | while read -r folder; do
    version=$(node -p "require('$root/${folder}package.json').version")
    name=${folder%/}
    echo "${name##*node_modules/} $version"
  done
)
expected=$(sort -u <<<"$expected")
if grep '^NO-ROW ' <<<"$expected"; then
  echo "the module links the above, which $(basename "$table") does not say the notice of"
  failed=1
fi
expected=$(grep -v '^NO-ROW ' <<<"$expected")
carried=$(sed -n '/<details id="notices">/,/<\/details>/p' "$page" | grep -o -E '<h2>[^<]*</h2>' |
  sed -E 's|</?h2>||g; s/&amp;/\&/g' | sort -u)

missing=$(comm -23 <(echo "$expected") <(echo "$carried"))
extra=$(comm -13 <(echo "$expected") <(echo "$carried"))
[ -z "$missing" ] || { echo "bundled with no notice in the page:"; echo "$missing" | sed 's/^/  /'; failed=1; }
[ -z "$extra" ] || { echo "a notice in the page for nothing bundled:"; echo "$extra" | sed 's/^/  /'; failed=1; }
[ "$failed" = 0 ] && echo "the page's notices: $(echo "$carried" | paste -sd ';' | sed 's/;/; /g')"
exit "$failed"
