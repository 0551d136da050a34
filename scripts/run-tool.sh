#!/usr/bin/env bash
# Set up, build and start the tool. Only the tool is built here; the tests are
# built by scripts/run-tests.sh. Without a display it starts on a virtual one
# (Xvfb), which is only useful for screenshots.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
QNDT_BUILD_TARGETS=qndt "$root/scripts/build.sh"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$root/build/qndt"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$root/build/qndt"
