#!/usr/bin/env bash
# Set up, build and run every test through ctest. QNDT_SANITIZE=1 builds
# with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
if [ "${QNDT_SANITIZE:-0}" = 1 ]; then
  dir=$root/build-asan
  [ -f "$dir/CMakeCache.txt" ] || "$root/scripts/build.sh" "$dir" -DQNDT_SANITIZE=ON
fi
dir=${dir:-$root/build}
"$root/scripts/build.sh" "$dir"
cd "$dir"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
