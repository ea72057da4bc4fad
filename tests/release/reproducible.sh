#!/usr/bin/env bash
# Usage: reproducible.sh
# Builds the packages of the last commit twice, from two clean clones that differ
# where builders differ: the folder and its file system (ext4 under /tmp, tmpfs
# under /dev/shm, whose directory orders differ), the time zone and the umask.
# Passes when both give byte-identical packages and SHA256SUMS.
set -u
export LC_ALL=C
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)

first=$(mktemp -d /tmp/reproducible.XXXXXX)
second=$(mktemp -d /dev/shm/reproducible-second-build.XXXXXX)
trap 'rm -rf "$first" "$second"' EXIT

build() {
  local dir=$1 tz=$2 mask=$3
  (
    umask "$mask"
    export TZ=$tz
    git clone -q "$repo" "$dir/src" &&
      cd "$dir/src" &&
      cmake --workflow --preset package &&
      cmake --workflow --preset windows-package
  ) >"$dir/build.log" 2>&1
}
build "$first" UTC 022 &
first_pid=$!
build "$second" Pacific/Kiritimati 077 &
second_pid=$!
for pid in "$first_pid" "$second_pid"; do
  if ! wait "$pid"; then
    tail -n 30 "$first/build.log" "$second/build.log"
    echo "a build failed"
    exit 1
  fi
done

failed=0
for dir in build/package/packages build/windows-package/packages; do
  for file in "$first/src/$dir"/*.deb "$first/src/$dir"/*.tar.gz "$first/src/$dir"/*.zip "$first/src/$dir"/SHA256SUMS; do
    [ -e "$file" ] || continue
    name=${file#"$first/src/"}
    if cmp "$file" "$second/src/$name"; then
      echo "identical: $name"
    else
      failed=1
    fi
  done
done
[ "$failed" = 0 ] && echo "both builds gave the same packages"
exit "$failed"
