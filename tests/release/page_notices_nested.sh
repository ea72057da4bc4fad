#!/usr/bin/env bash
# Usage: page_notices_nested.sh
# The npm packages of a bundle are credited to the package whose folder holds each
# file most closely, by the page's build (src/web/packages.mjs) and by its check
# (page_notices.sh) alike: on a made-up tree with a package installed inside
# another's and a scoped one, the build names the three, and the check passes a
# page with their notices and fails one that credits the inner package's file to
# the outer.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

package() { # FOLDER NAME VERSION
  mkdir -p "$work/$1"
  echo "{\"name\": \"$2\", \"version\": \"$3\"}" >"$work/$1/package.json"
}
package node_modules/outer outer 1.0.0
package node_modules/outer/node_modules/inner inner 2.0.0
package node_modules/@scope/pkg @scope/pkg 3.0.0
printf '%s\n' node_modules/@scope/pkg/lib/index.js node_modules/outer/index.js \
  node_modules/outer/node_modules/inner/dist/inner.js src/web/page.js >"$work/inputs"
: >"$work/map"
: >"$work/table"

names=$(node --input-type=module -e "
  import { packagesOf } from '$here/../../src/web/packages.mjs';
  import { readFileSync } from 'node:fs';
  console.log(packagesOf(readFileSync('$work/inputs', 'utf8').split('\n')).map((p) => p.name).join(' '));")
[ "$names" = "@scope/pkg outer inner" ] || fail "the build names the bundled packages \"$names\", not \"@scope/pkg outer inner\""

page() { # TITLE...
  { echo '<details id="notices">'; printf '<h2>%s</h2>\n' "$@"; echo '</details>'; } >"$work/page.html"
}
check() {
  bash "$here/page_notices.sh" "$work/page.html" "$work/map" "$work/inputs" "$work/table" "$work"
}
page virus-installer 'outer 1.0.0' 'inner 2.0.0' '@scope/pkg 3.0.0'
check >"$work/log" || { cat "$work/log"; fail "the check refuses a page with the notice of each package"; }
page virus-installer 'outer 1.0.0' '@scope/pkg 3.0.0'
if check >"$work/log"; then
  fail "the check passes a page with no notice for the package inside another's"
elif ! grep -q '^  inner 2.0.0$' "$work/log"; then
  cat "$work/log"
  fail "the check does not name the package inside another's as missing"
fi
[ "$failed" = 0 ] && echo "nested and scoped packages credited to themselves, by the build and by the check"
exit "$failed"
