#!/usr/bin/env bash
# Runs the Windows build (from the zip's folder) under Wine on a virtual
# display and saves its main window and a local scan of the simulated
# installation into docs/windows-*.png. Needs scripts/build-windows.sh first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stage=$(ls -d "$root"/build-windows/stage/qndt-*-windows-x64 2>/dev/null | head -n 1)
[ -x "$stage/qndt.exe" ] || { echo "no Windows build: run scripts/build-windows.sh first" >&2; exit 1; }
out=$root/docs

export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d /tmp/qndt-wine.XXXXXX)
wineboot -i >/dev/null 2>&1
runner=$WINEPREFIX/run-qndt
printf '#!/bin/sh\ncd "%s" && exec wine ./qndt.exe\n' "$stage" >"$runner"
chmod +x "$runner"

. "$root/scripts/xvfb-tool.sh"
start_tool "$runner"
cleanup() { stop_tool; wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"; }
trap cleanup EXIT

shot() { screenshot "$1" "$out/$2"; echo "saved docs/$2"; }

main=$(window "Norvel Quenta Diagnostic Tool Rev 1.21")
sleep 2
shot "$main" windows-main-window.png

# "Demo (simulated installation)", the last entry of the port list, then the local scan.
click "$main" 40 26; sleep 1; xdotool key End Return; sleep 1
click "$main" 150 104
scan=$(window "Norvel Quenta Diagnostic Tool - Local Scan")
sleep 4
click "$scan" 60 24; sleep 3   # Start
shot "$scan" windows-localscan.png
