#!/usr/bin/env bash
# Runs the Windows build (from the zip's folder) under Wine on a virtual
# display and saves its main window, its port list and both scans of the
# simulated installation into docs/windows-*.png. Needs scripts/build-windows.sh first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stage=$(ls -d "$root"/build-windows/stage/qndt-*-windows-x64 2>/dev/null | head -n 1)
[ -x "$stage/qndt.exe" ] || { echo "no Windows build: run scripts/build-windows.sh first" >&2; exit 1; }
out=$root/docs

. "$root/scripts/wine-prefix.sh"
make_wine_prefix
runner=$WINEPREFIX/run-qndt
printf '#!/bin/sh\ncd "%s" && exec wine ./qndt.exe\n' "$stage" >"$runner"
chmod +x "$runner"

. "$root/scripts/xvfb-tool.sh"
start_tool "$runner"
cleanup() { stop_tool; wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"; }
trap cleanup EXIT

shot() { screenshot "$1" "$out/$2"; echo "saved docs/$2"; }
main=$(window "Norvel Quenta Diagnostic Tool Rev 1.21" 60)   # Wine takes its time the first time
sleep 2
shot "$main" windows-main-window.png

# The port list open: the COM ports, then the demonstration. (Its own popup
# window, so the picture is cut from the screen around the main window.)
click "$main" 40 26; sleep 1
eval "$(xdotool getwindowgeometry --shell "$main")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/windows-port-list.png"
echo "saved docs/windows-port-list.png"

# "Demo (simulated installation)", the last entry of the port list, then the local scan.
xdotool key End Return; sleep 1
click "$main" 150 104
scan=$(window "Norvel Quenta Diagnostic Tool - Local Scan")
sleep 4
click "$scan" 60 24; sleep 0.5             # Start
click "$scan" 38 86; sleep 0.3             # station 01 on view (node label click)
click "$scan" 280 86; sleep 2              # dimmer 01
shot "$scan" windows-localscan.png

# The network scan, in the tool started again (Wine takes no close request
# from outside the program): discovery of 508 addresses (about 13 s on a
# quiet PC), then running with panel 05 on view.
wineserver -k; sleep 1
"$runner" >/dev/null 2>&1 &
tool=$!
main=$(window "Norvel Quenta Diagnostic Tool Rev 1.21" 60)
sleep 2
click "$main" 40 26; sleep 1; xdotool key End Return; sleep 1
click "$main" 150 184
net=$(window "Norvel Quenta Diagnostic Tool - Network Scan")
sleep 20
click "$net" 60 24; sleep 0.5              # Start
click "$net" 40 118; sleep 2               # panel 05 on view (address label click)
shot "$net" windows-netscan.png
