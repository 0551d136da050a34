#!/usr/bin/env bash
# Set up, build and run every test through ctest. QNDT_SANITIZE=1 builds
# with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/,
# QNDT_TSAN=1 with ThreadSanitizer into build-tsan/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
if [ "${QNDT_SANITIZE:-0}" = 1 ]; then
  dir=$root/build-asan
  [ -f "$dir/CMakeCache.txt" ] || "$root/scripts/build.sh" "$dir" -DQNDT_SANITIZE=ON
fi
if [ "${QNDT_TSAN:-0}" = 1 ]; then
  dir=$root/build-tsan
  [ -f "$dir/CMakeCache.txt" ] || "$root/scripts/build.sh" "$dir" -DQNDT_TSAN=ON
  # Qt's libraries are not instrumented: what happens wholly inside them is
  # listed in tsan.supp, and Qt's own event dispatcher stands in for GLib's.
  export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp ${TSAN_OPTIONS:-}" QT_NO_GLIB=1
fi
dir=${dir:-$root/build}
"$root/scripts/build.sh" "$dir"
cd "$dir"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
