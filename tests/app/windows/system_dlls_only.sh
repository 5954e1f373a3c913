#!/bin/sh
# A Windows program of ours runs without a DLL beside it: it imports only
# the system's own. system_dlls_only.sh OBJDUMP PROGRAM.exe
set -eu
imports="$("$1" -p "$2" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')"
[ -n "$imports" ] || { echo "no imports read from $2" >&2; exit 1; }
status=0
for dll in $imports; do
    case "$dll" in
    kernel32.dll | ntdll.dll | msvcrt.dll | version.dll | advapi32.dll | shell32.dll | ole32.dll | user32.dll) ;;
    *) echo "$2 needs $dll beside it" >&2; status=1 ;;
    esac
done
exit $status
