#!/usr/bin/env bash
# Lets the faces films name resolve to the IPA Gothic fonts under Wine.
# The Japanese names go in through a UTF-16 registry file: reg.exe takes its
# arguments in the ANSI code page and would store "MS ????".
set -euo pipefail
wine=${WINE:-/usr/lib/wine/wine64}
key='HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements'
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' "[$key]" \
  '"ＭＳ ゴシック"="IPAGothic"' '"ＭＳ Ｐゴシック"="IPAPGothic"' \
  '"MS Gothic"="IPAGothic"' '"MS PGothic"="IPAPGothic"' '' |
  iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$tmp/fonts.reg"
"$wine" reg delete "HKCU\\Software\\Wine\\Fonts\\Replacements" /f >/dev/null 2>&1 || true
"$wine" reg import "$(cd "$tmp" && "$wine" winepath -w fonts.reg 2>/dev/null || echo "$tmp/fonts.reg")"
