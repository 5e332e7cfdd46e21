#!/usr/bin/env bash
# Lets the faces films name resolve to the IPA Gothic fonts under Wine.
set -euo pipefail
wine=${WINE:-/usr/lib/wine/wine64}
key='HKCU\Software\Wine\Fonts\Replacements'
# "ＭＳ ゴシック" and "ＭＳ Ｐゴシック" (the registry takes them as UTF-8 from here)
"$wine" reg add "$key" /v "ＭＳ ゴシック" /t REG_SZ /d "IPAGothic" /f
"$wine" reg add "$key" /v "ＭＳ Ｐゴシック" /t REG_SZ /d "IPAPGothic" /f
"$wine" reg add "$key" /v "MS Gothic" /t REG_SZ /d "IPAGothic" /f
"$wine" reg add "$key" /v "MS PGothic" /t REG_SZ /d "IPAPGothic" /f
