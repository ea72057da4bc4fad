#!/usr/bin/env bash
# Usage: hardening.sh PROGRAM
# Reads the hardening of a built program back from the binary itself, a Linux ELF
# executable or a Windows PE one, and fails on any property that is missing.
set -u
export LC_ALL=C
program=$1
failed=0
check() {
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then
    echo "  yes  $what"
  else
    echo "  NO   $what"
    failed=1
  fi
}

case $(head -c 4 "$program" | od -An -tx1 | tr -d ' ') in
  7f454c46)
    echo "$program (ELF):"
    headers=$(readelf -hW "$program") dynamic=$(readelf -dW "$program") segments=$(readelf -lW "$program")
    symbols=$(readelf --dyn-syms -W "$program")
    # The compiler's record of its code-generation options, which stripping keeps.
    switches=$(readelf -p .GCC.command.line "$program" 2>/dev/null)
    check "position-independent executable" grep -q 'Flags:.*PIE' <<<"$dynamic"
    check "loaded at a random address (type DYN)" grep -q 'Type: *DYN' <<<"$headers"
    check "relocations read-only after start (GNU_RELRO)" grep -q 'GNU_RELRO' <<<"$segments"
    check "symbols bound at start (BIND_NOW)" grep -q -E 'BIND_NOW|Flags:.* NOW' <<<"$dynamic"
    check "non-executable stack" grep -q -E 'GNU_STACK +(0x[0-9a-f]+ +){5}RW ' <<<"$segments"
    # A static program has no dynamic symbols: what it links shows in its code.
    if grep -q 'INTERP' <<<"$segments" || grep -q 'NEEDED' <<<"$dynamic"; then
      static=0
      check "stack protector in the code (__stack_chk_fail)" grep -q '__stack_chk_fail' <<<"$symbols"
    else
      static=1
      echo "  info linked statically: no loader, no shared library"
      check "stack protector linked in (its 'stack smashing detected')" grep -q -a 'stack smashing detected' "$program"
    fi
    check "compiled with -fstack-protector-strong" grep -q -- '-fstack-protector-strong' <<<"$switches"
    check "compiled with -fstack-clash-protection" grep -q -- '-fstack-clash-protection' <<<"$switches"
    if grep -q 'Machine: *AArch64' <<<"$headers"; then
      check "compiled with -mbranch-protection=standard" grep -q -- '-mbranch-protection=standard' <<<"$switches"
      # The code signs its return addresses: paciasp opens a function that does.
      objdump=$(command -v aarch64-linux-gnu-objdump || echo objdump)
      check "return addresses signed (paciasp in the code)" grep -q -w paciasp < <("$objdump" -d "$program")
      # The linker marks the program for BTI only when every object it links is
      # marked; without the mark the kernel does not enforce branch targets. The
      # start-up objects of Debian 12's cross C library and of GCC are not marked.
      properties=$(readelf -nW "$program" | sed -n 's/^ *Properties: *//p')
      echo "  info GNU property note: ${properties:-none (an object it was linked with is not marked)}"
    else
      check "compiled with -fcf-protection=full" grep -q -- '-fcf-protection=full' <<<"$switches"
    fi
    check "compiled optimized, which fortification needs" grep -q -E -- '-O[23s]' <<<"$switches"
    # _FORTIFY_SOURCE and _GLIBCXX_ASSERTIONS leave a trace only where they check a call.
    if [ "$static" = 0 ]; then
      checked=$(grep -o -E '__[a-z0-9_]+_chk\b' <<<"$symbols" | grep -v '__stack_chk' | sort -u | tr '\n' ' ')
      echo "  info fortified calls: ${checked:-none with a bound the compiler knows}"
    fi
    ;;
  4d5a*)
    echo "$program (PE):"
    objdump=$(command -v x86_64-w64-mingw32-objdump || echo objdump)
    headers=$("$objdump" -p "$program") sections=$("$objdump" -h "$program")
    check "address space layout randomisation (DYNAMIC_BASE)" grep -q -w DYNAMIC_BASE <<<"$headers"
    check "with 64-bit entropy (HIGH_ENTROPY_VA)" grep -q -w HIGH_ENTROPY_VA <<<"$headers"
    check "relocations kept, so it can be moved" grep -q -w '\.reloc' <<<"$sections"
    check "data not executable (NX_COMPAT)" grep -q -w NX_COMPAT <<<"$headers"
    check "stack protector linked in (libssp)" grep -q -a 'stack smashing detected' "$program"
    ;;
  *)
    echo "$program is neither an ELF nor a PE executable"
    exit 1
    ;;
esac
exit "$failed"
