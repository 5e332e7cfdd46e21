#!/usr/bin/env bash
# Checks a built plug-in by inspection: its PE kind, exactly the six
# undecorated exports, and imports of system DLLs only.
#   inspect-dll.sh FILE pei-i386|pei-x86-64
set -euo pipefail
file=$1 kind=$2
dump=$(x86_64-w64-mingw32-objdump -p "$file")
grep -q "file format $kind" <<<"$dump" || { echo "$file: not $kind"; exit 1; }
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^[ \t]*\[/{print $NF; next} on && NF==0{on=0}' <<<"$dump" | sort | tr '\n' ' ')
want="ConfigurationDlg GetPictureInfo GetPicture GetPluginInfo GetPreview IsSupported "
want=$(tr ' ' '\n' <<<"$want" | sed '/^$/d' | sort | tr '\n' ' ')
[ "$exports" = "$want" ] || { echo "$file: exports are '$exports', want '$want'"; exit 1; }
allowed='^(kernel32|user32|gdi32|advapi32|msvcrt|ws2_32|wsock32|comctl32|shell32|ole32|imm32|winmm|api-ms-win-.*)\.dll$'
while read -r dll; do
  lower=$(tr 'A-Z' 'a-z' <<<"$dll")
  [[ $lower =~ $allowed ]] || { echo "$file: imports non-system DLL $dll"; exit 1; }
done < <(awk '/DLL Name:/{print $3}' <<<"$dump")
echo "$file: $kind, six exports, system imports only"
