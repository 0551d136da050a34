#!/usr/bin/env bash
# Starts the tool on a virtual display (Xvfb), drives it against the
# simulated installation with xdotool and saves PNGs into docs/.
#   scripts/screenshot.sh            main window only
#   scripts/screenshot.sh all        also the local scan and the network scan
#                                    (stopped and running; the local scan also
#                                    against an installation record), both monitors and
#                                    the network monitor's detailed table and
#                                    both station windows
#   scripts/screenshot.sh traffic    the traffic window beside a running local
#                                    scan (docs/traffic.png)
#   scripts/screenshot.sh discovery  the whole screen one second into the
#                                    first discovery of each scan window, into
#                                    build/screens/ (a check, not for the README:
#                                    the window must be drawn whole, the main
#                                    window's check label gone, and the labels
#                                    probed so far white or grey, one cyan)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" >/dev/null
out=$root/docs
mkdir -p "$out"

. "$root/scripts/xvfb-tool.sh"
start_tool "$root/build/qndt"

shot() { screenshot "$1" "$out/$2"; echo "saved docs/$2"; }
closewin() { close_window "$1"; sleep 1; }

main=$(window "Norvel Quenta Diagnostic Tool Rev 1.21")
sleep 0.5
if [ "${1:-}" != discovery ] && [ "${1:-}" != traffic ]; then
  shot "$main" main-window.png
  [ "${1:-}" = all ] || exit 0
fi

# Choose the simulated installation, the last entry of the port list.
click "$main" 40 26; sleep 0.5; xdotool key End Return; sleep 0.5

if [ "${1:-}" = traffic ]; then
  # The local scan running, its traffic window opened from "Traffic…" in
  # the Motor Devices frame's free space.
  click "$main" 150 104
  scan=$(window "Norvel Quenta Diagnostic Tool - Local Scan")
  sleep 3
  click "$scan" 60 24; sleep 0.5             # Start
  click "$scan" 404 282; sleep 0.5           # Traffic…
  traffic=$(window "Traffic - Norvel Quenta Diagnostic Tool - Local Scan")
  sleep 2
  shot "$traffic" traffic.png
  closewin "$scan"
  exit 0
fi

if [ "${1:-}" = discovery ]; then
  out=$root/build/screens
  mkdir -p "$out"
  # Title, launch button's height on the main window, discovery's length.
  for scan in "Local Scan:104:3" "Network Scan:184:14"; do
    IFS=: read -r title y length <<<"$scan"
    click "$main" 150 "$y"
    win=$(window "Norvel Quenta Diagnostic Tool - $title")
    sleep 1
    name=$(echo "$title" | tr 'A-Z ' 'a-z-')-discovery.png
    screenshot root "$out/$name"
    echo "saved build/screens/$name"
    sleep "$length"
    closewin "$win"
  done
  exit 0
fi

# Local scan: discovery, then a picture stopped and one running.
click "$main" 150 104
scan=$(window "Norvel Quenta Diagnostic Tool - Local Scan")
sleep 3
shot "$scan" localscan-stopped.png
click "$scan" 60 24; sleep 0.5             # Start
click "$scan" 38 86; sleep 0.3             # station 01 on view (node label click)
click "$scan" 280 86; sleep 0.3            # dimmer 01
click "$scan" 392 86; sleep 0.3            # motor 01
click "$scan" 504 86; sleep 2              # relay device 01
shot "$scan" localscan-running.png
closewin "$scan"

# The local scan held against an installation record: saved from discovery,
# edited as a technician would (labels, a station on the drawings that is not
# wired, a motor controller drawn where a relay device answers, station 40
# left off), compared while stopped, then running with the mouse resting on
# station 04.
records=$(mktemp -d)
click "$main" 150 104
scan=$(window "Norvel Quenta Diagnostic Tool - Local Scan")
sleep 3
click "$scan" 362 37; sleep 1.5            # Save Installation…
xdotool type --delay 5 "$records/site"; xdotool key Return; sleep 1
xdotool key Return; sleep 0.5              # the message saying where it went
sed -e 's|{"address": "01", "kind": "station", "label": ""}|{"address": "01", "kind": "station", "label": "Entrance, east door"},\n    {"address": "04", "kind": "station", "label": "Stairs, level 2"}|' \
    -e 's|{"address": "05", "kind": "station", "label": ""}|{"address": "05", "kind": "station", "label": "Hall"}|' \
    -e '/{"address": "40", "kind": "station"/d' \
    -e 's|{"address": "02", "kind": "relay", "label": ""}|{"address": "02", "kind": "motor", "label": "Blinds, room 12"}|' \
    "$records/site.qndt.json" >"$records/hall.qndt.json"
click "$scan" 476 37; sleep 1.5            # Compare With…
xdotool type --delay 5 "$records/hall.qndt.json"; xdotool key Return; sleep 1
shot "$scan" localscan-record.png
click "$scan" 60 24; sleep 2               # Start
xdotool mousemove --window "$scan" 38 125; sleep 2.5
eval "$(xdotool getwindowgeometry --shell "$scan")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/localscan-record-running.png"
echo "saved docs/localscan-record-running.png"
closewin "$scan"
rm -rf "$records"

# Network scan: discovery of 508 addresses (about 13 s), then running with
# panel 05 and station C8 on view and relay 03 of the panel switched.
click "$main" 150 184
net=$(window "Norvel Quenta Diagnostic Tool - Network Scan")
sleep 16
shot "$net" netscan-stopped.png
click "$net" 60 24; sleep 0.5             # Start
click "$net" 40 118; sleep 0.5            # panel 05 on view (address label click)
click "$net" 620 154; sleep 0.5           # station C8 on view
click "$net" 384 576; sleep 0.3           # "On / Off Inputs"
click "$net" 44 576; sleep 2              # relay 03 of panel 05
shot "$net" netscan-running.png
closewin "$net"

for m in "Local Monitor:56" "Network Monitor:144"; do
  title=${m%%:*}; y=${m##*:}
  click "$main" 150 "$y"
  mon=$(window "Norvel Quenta Diagnostic Tool - $title")
  sleep 3
  name=$(echo "$title" | tr 'A-Z ' 'a-z-')
  shot "$mon" "$name.png"
  closewin "$mon"
done

# Standard station at 00: pilots 2 and 4 switched on by clicking them.
click "$main" 150 296
px=$(window "Pallix Test / Configure")
sleep 1
click "$px" 140 116; click "$px" 140 196; sleep 2
shot "$px" station-test.png
closewin "$px"

# G3 window: the KVR-5 Zone station at A4 with its two zone addresses, the
# echo on and the status lamp switched on by a click.
click "$main" 150 336
g3=$(window "Pallix G3 Test / Configure")
sleep 1
click "$g3" 180 18; sleep 0.5; xdotool key Escape; sleep 0.3
xdotool key --delay 5 --repeat 164 Down; sleep 0.5
click "$g3" 24 320; click "$g3" 32 52; sleep 2.5
shot "$g3" station-g3-test.png
closewin "$g3"

# The network monitor in detail: both buses heard, timed and decoded.
click "$main" 150 144
mon=$(window "Norvel Quenta Diagnostic Tool - Network Monitor")
sleep 2
click "$mon" 152 40; sleep 2               # Brown Channel (Panels)
click "$mon" 376 28; sleep 0.5             # Details
shot "$mon" network-monitor-details.png
closewin "$mon"
