#!/usr/bin/env bash
# Set up, build and start the tool. Without a display it starts on a virtual
# one (Xvfb), which is only useful for screenshots.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$root/build/qndt"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$root/build/qndt"
