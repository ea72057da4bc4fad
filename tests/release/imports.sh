#!/usr/bin/env bash
# Usage: imports.sh OBJDUMP PROGRAM.exe
# Passes when the program imports only DLLs that every 64-bit Windows has.
set -u
objdump=$1 program=$2

if ! "$objdump" -p "$program" | grep -q 'file format pei-x86-64'; then
  echo "$program is not a 64-bit Windows executable"
  exit 1
fi
dlls=$("$objdump" -p "$program" | sed -n 's/^\tDLL Name: //p')
echo "imports:" $dlls
status=0
for dll in $dlls; do
  case "${dll,,}" in
    kernel32.dll | advapi32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll | api-ms-win-core-*.dll) ;;
    *) echo "not a system DLL: $dll"; status=1 ;;
  esac
done
if ! "$objdump" -p "$program" | grep -q 'Subsystem.*(Windows CUI)'; then
  echo "not a console program"
  status=1
fi
exit "$status"
