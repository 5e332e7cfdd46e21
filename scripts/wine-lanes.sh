#!/usr/bin/env bash
# The wine64 prefixes the .sph's programs run in side by side: one a slot of
# the job pool (build/wine/<slot>), each with its own wineserver, kept
# running until "stop". Programs in different slots never share a registry,
# where the plug-in and its tests keep the frame setting.
#   wine-lanes.sh start     makes the lanes ($VESK_JOB_SLOTS, else build/slots)
#   wine-lanes.sh run PROGRAM ARGS...   runs a program in the lane of $VESK_SLOT
#   wine-lanes.sh stop      ends the lanes' servers
# A program is run as: perl scripts/jobslot.pl bash scripts/wine-lanes.sh run …
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lanes="$root/build/wine"
wine=/usr/lib/wine/wine64
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and looking for them is most of
# a new prefix's time.
export WINEDLLOVERRIDES="mscoree,mshtml="

slots() {
  local pool=${VESK_JOB_SLOTS:-$root/build/slots}
  ls "$pool" 2>/dev/null | grep -E '^[0-9]+$' | sort -n
}

case ${1:-} in
  start)
    base="$lanes/base"
    version=$("$wine" --version)
    if [ "$(cat "$base/.ready" 2>/dev/null)" != "$version" ]; then
      rm -rf "$base"
      mkdir -p "$base"
      # One server for all the set-up programs too: Debian's wineserver
      # ends as its last program does, closing its socket at once, and a
      # program started meanwhile waits only about 5 s for it to go before
      # giving up ("a wine server seems to be running, but I cannot connect
      # to it") - on a loaded machine it may take longer.
      WINEPREFIX="$base" wineserver -p
      WINEPREFIX="$base" "$wine" wineboot -i >/dev/null 2>&1
      WINEPREFIX="$base" bash "$root/scripts/wine-fonts.sh" >/dev/null 2>&1 || true
      # The registry is on disk only once the server has gone.
      WINEPREFIX="$base" wineserver -k
      WINEPREFIX="$base" wineserver -w
      echo "$version" >"$base/.ready"
    fi
    for s in $(slots); do
      lane="$lanes/$s"
      WINEPREFIX="$lane" wineserver -k 2>/dev/null
      rm -rf "$lane"
      # The Windows binaries are shared (nothing writes them); the registry
      # and every other file are the lane's own.
      cp -al "$base" "$lane" || exit 1
      find "$lane" -type f ! -iname '*.dll' ! -iname '*.exe' ! -iname '*.drv' ! -iname '*.sys' \
        -exec sh -c 'b=$0 l=$1; shift; for f; do cp --remove-destination "$b/${f#"$l"/}" "$f"; done' "$base" "$lane" {} + ||
        exit 1
      WINEPREFIX="$lane" wineserver -p || exit 1
    done
    ;;
  run)
    shift
    export WINEPREFIX="$lanes/${VESK_SLOT:-0}"
    exec "$wine" "$@"
    ;;
  stop)
    for lane in "$lanes"/[0-9]*; do
      [ -d "$lane" ] && WINEPREFIX="$lane" wineserver -k 2>/dev/null
    done
    exit 0
    ;;
  *) echo "usage: wine-lanes.sh start|run PROGRAM ARGS...|stop" >&2; exit 2 ;;
esac
