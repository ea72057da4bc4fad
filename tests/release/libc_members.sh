#!/usr/bin/env bash
# Usage: libc_members.sh LINK_MAP
# What a statically linked program took of the C library, from the linker's map
# (-Wl,-Map), which names for each archive member the file and symbol it was
# taken in for. Fails when the name service (NSS) is linked in at all, or when the
# program's own code (a file of the build, named by a relative path) is what
# brings in code that loads locales, character-set modules or shared objects. That
# code comes in with libstdc++'s locale and codecvt support and the C library's
# static start; it is listed, and alone.sh shows it is never reached: the program
# opens no file. Also lists the fortified calls (_FORTIFY_SOURCE) it links, which a
# dynamic program shows in its symbols (hardening.sh).
set -u
export LC_ALL=C
map=$1
failed=0

# "member<TAB>referrer (symbol)" for every archive member the map says was taken in.
taken=$(awk '
  /^(Allocating common symbols|Discarded input sections|Memory Configuration)/ { exit }
  /^Archive member included/ { next }
  /^[^ ]/ { member = $0; next }
  /^ +[^ ]/ && member != "" { sub(/^ +/, ""); print member "\t" $0; member = "" }' "$map")
libc=$(grep -E '(^|/)libc\.a\(' <<<"$taken" | sed -E 's|^[^\t]*libc\.a\(([^)]+)\)|\1|')
if [ -z "$libc" ]; then
  echo "no member of libc.a in $map: not the map of a static program?"
  exit 1
fi
echo "  $(wc -l <<<"$libc") members of libc.a linked in"

nss=$(grep -E '^(nss[^\t]*|nsswitch|get(pw|gr|sp|hostby|hstby|addrinfo|nameinfo|netby|netent|netgr|proto|serv|rpc|aliases)[^\t]*|initgroups)\.o' <<<"$libc")
if [ -n "$nss" ]; then
  echo "the name service is linked in:"
  echo "$nss"
  failed=1
else
  echo "  no member of the name service (NSS)"
fi

# Locales loaded from files, character-set conversion modules, dlopen.
loaders=$(grep -E '^(setlocale|newlocale|findlocale|loadlocale|loadarchive|gconv_dl|gconv_conf|dl-open|dlopen)\.o' <<<"$libc")
while IFS=$'\t' read -r member referrer; do
  [ -n "$member" ] || continue
  case $referrer in
    /*) echo "  info $member, taken in for $(basename "${referrer%% *}") ${referrer#* }" ;;
    *)
      echo "the program's own code brings in $member: $referrer"
      failed=1
      ;;
  esac
done <<<"$loaders"

# What hardening.sh reads from a dynamic program's symbols: _FORTIFY_SOURCE's checked calls.
checked=$(grep -o -E '^[a-z0-9_]+_chk\.o' <<<"$libc" | grep -v -E '^(stack_chk_fail|chk_fail)\.o' | sed 's/\.o$//' | tr '\n' ' ')
echo "  info fortified calls: ${checked:-none with a bound the compiler knows}"

[ "$failed" = 0 ] && echo "  nothing of the name service, and no locale or module loading asked for by the program"
exit "$failed"
