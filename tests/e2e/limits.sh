# Sourced by the scripts that hold the program to its limits. `limit NAME` prints
# the value src/dialogue_limits.hpp gives NAME, or fails.
limits_header=$(dirname "${BASH_SOURCE[0]}")/../../src/dialogue_limits.hpp
limit() {
  local value
  value=$(sed -n "s/^inline constexpr .* $1 = \([0-9.]*\);\$/\1/p" "$limits_header")
  if [ -z "$value" ]; then
    echo "no $1 in $limits_header" >&2
    return 1
  fi
  echo "$value"
}
