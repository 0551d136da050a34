#!/usr/bin/env bash
# Starts the tool on a virtual display (Xvfb), drives it against the
# simulated installation with xdotool and saves PNGs into docs/.
#   scripts/screenshot.sh            main window only
#   scripts/screenshot.sh all        also the local scan (stopped and running)
#                                    and both monitors
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" >/dev/null
out=$root/docs
mkdir -p "$out"

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
tool=
cleanup() { [ -n "$tool" ] && kill "$tool" 2>/dev/null; kill "$xvfb" 2>/dev/null; true; }
trap cleanup EXIT
sleep 1

"$root/build/qndt" >/dev/null 2>&1 &
tool=$!

window() { # wait for a window by exact title, print its id
  for _ in $(seq 1 100); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "window '$1' did not appear" >&2; exit 1
}
shot() { import -window "$1" "$out/$2"; echo "saved docs/$2"; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
closewin() { xdotool mousemove --window "$1" 20 80; xdotool key Escape; sleep 1; }

main=$(window "Norvel Quenta Diagnostic Tool Rev 1.21")
sleep 0.5
shot "$main" main-window.png
[ "${1:-}" = all ] || exit 0

# Choose "Simulated installation", the last entry of the port list.
click "$main" 40 26; sleep 0.5; xdotool key End Return; sleep 0.5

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

for m in "Local Monitor:56" "Network Monitor:144"; do
  title=${m%%:*}; y=${m##*:}
  click "$main" 150 "$y"
  mon=$(window "Norvel Quenta Diagnostic Tool - $title")
  sleep 3
  name=$(echo "$title" | tr 'A-Z ' 'a-z-')
  shot "$mon" "$name.png"
  closewin "$mon"
done
