#!/usr/bin/env bash
# Usage: reproducible.sh [--control DIST]
# Builds the release of the last commit (packaging/release.sh) twice with
# reprotest, from a clean clone: a control build, and a build that varies all reprotest varies here
# but user_group (its sudo call is one Debian 12's sudo refuses, and it needs a
# second build user): the environment, the build path, the kernel name, ASLR, the
# number of CPUs, the time (faketime), the file order (disorderfs), the domain and
# host names (run as root, reprotest changes them in a namespace of its own), HOME,
# the locale, PATH, the time zone and the umask. Passes when both give the same
# bytes in build/dist/ (the packages, the source archive and the C library's
# source package); on a difference it prints diffoscope's report of it.
# With --control, DIST is the control build: the release of the last commit as a
# fresh clone's packaging/release.sh left it (CI's build/dist), and only the varied
# build is made.
set -u
export LC_ALL=C
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
control=
if [ "${1-}" = --control ]; then
  control=$(realpath "$2")
  shift 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$repo" "$work/source"
# The page's npm packages as .ci/setup installed them: the build reaches no network.
if [ ! -d "$repo/node_modules" ]; then
  echo "no node_modules in $repo: run npm ci there first"
  exit 1
fi
cp -a "$repo/node_modules" "$work/source/"
# The C library's source as release.sh fetched it there, if it has: its builds
# then take it from there and fetch nothing.
if [ -d "$repo/build/c-library-source" ]; then
  mkdir -p "$work/source/build"
  cp -a "$repo/build/c-library-source" "$work/source/build/"
fi

build='bash packaging/release.sh'
artifacts='build/dist/*'
# A control build laid out as reprotest keeps its own: under source-root, the
# artifacts at their paths in the tree, their times the epoch.
control_build=()
if [ -n "$control" ]; then
  mkdir -p "$work/control/source-root/build"
  cp -a "$control" "$work/control/source-root/build/dist"
  (cd "$work/control/source-root" && touch -d@0 . .. $artifacts)
  control_build=(--control-build "$work/control")
fi

# diffoscope's report goes to a file of its own, so it can be shown on a difference.
if reprotest --verbosity 1 --vary=-user_group --store-dir "$work/store" "${control_build[@]}" \
    --diffoscope-arg=--text="$work/diffoscope.txt" \
    -s "$work/source" "$build" "$artifacts" >"$work/reprotest.log" 2>&1; then
  grep -E '^INFO:reprotest(:build "experiment|\.build:)' "$work/reprotest.log" | awk '!seen[$0]++'
  sed -n '/^Reproduction successful/,$p' "$work/reprotest.log" | grep -v -F 'try re-running with --vary=+all'
  exit 0
fi

if [ -s "$work/diffoscope.txt" ]; then
  echo "the builds differ; diffoscope says:"
  cat "$work/diffoscope.txt"
else
  tail -n 60 "$work/reprotest.log"
  echo "reprotest failed before it could compare the builds"
fi
exit 1
