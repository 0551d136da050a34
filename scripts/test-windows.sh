#!/usr/bin/env bash
# Builds the tests for Windows and runs them under Wine through ctest: every
# test that needs no Linux (protocol, simulated installation, windows on the
# offscreen platform, the command line), and the Win32 port backend against a
# pseudo-terminal mapped to COM6 in a throw-away Wine prefix. Slow the first
# time: scripts/build-windows.sh builds Qt's base for Windows first.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${QNDT_WIN_CACHE:-$HOME/.cache/qndt-windows}
jobs=${QNDT_JOBS:-2}
build=$root/build-windows

"$root/scripts/build-windows.sh" --qt-only
"$root/scripts/setup.sh"   # the host's side: Xvfb, and the Linux build the end-to-end run compares with

# GoogleTest for MinGW, from the source Debian ships with libgtest-dev.
if [ ! -f "$cache/gtest-mingw/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "== building GoogleTest for MinGW"
  cmake -S /usr/src/googletest -B "$cache/gtest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$cache/mingw-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$cache/gtest-mingw" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$cache/gtest-build" --parallel "$jobs" >/dev/null
  cmake --install "$cache/gtest-build" >/dev/null
fi

# The device on the Linux side of the COM port, built for this machine.
mkdir -p "$build"
g++ -O1 -Wall -Wextra -I"$root/tests/support" -o "$build/fakecomdevice" "$root/tests/link/fakecomdevice.cpp" -lutil

# The tests make their windows on the Windows platform, so Wine needs a
# display from the start: the prefix's desktop is made with it.
. "$root/scripts/xvfb-tool.sh"
start_display
. "$root/scripts/wine-prefix.sh"
make_wine_prefix
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
windows_path() { echo "Z:${1//\//\\}"; }
mingw_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
WINEPATH="$(windows_path "$cache/qt6-mingw/bin");$(windows_path "$mingw_runtime");$(windows_path /usr/x86_64-w64-mingw32/lib)"
export WINEPATH
echo "== a Wine prefix in $WINEPREFIX"

echo "== building the tests for Windows"
"$cache/qt6-mingw/bin/qt-cmake" -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQNDT_BUILD_TESTS=ON -DGTest_DIR="$cache/gtest-mingw/lib/cmake/GTest" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/tests/support/winerun.sh" -DQNDT_HOST_COM_DEVICE="$build/fakecomdevice" >/dev/null
cmake --build "$build" --parallel "$jobs"

echo "== running them under Wine, their windows on a virtual display"
(cd "$build" && ctest --output-on-failure -j"$jobs" "$@")

# End to end: qndt-cli.exe discovers the simulated installation through COM6
# and sends the same frames in the same order as the Linux build through the
# same line. Both lists of what answered are shown; they should match, but
# replies through a pseudo-terminal in real time are at the mercy of the
# host's scheduling, and on a saturated machine some come too late.
echo "== qndt-cli.exe discover --port COM6 --local, against the simulated installation on COM6"
[ -f "$root/build/CMakeCache.txt" ] || cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --parallel "$jobs" --target qndt-cli qndt_simcomline >/dev/null
simline=$root/build/tests/support/qndt_simcomline
e2e=$build/com6
mkdir -p "$e2e"
"$simline" COM6 "$e2e/frames-linux.txt" "$root/build/qndt-cli" discover --port "$WINEPREFIX/dosdevices/com6" \
  --local >"$e2e/found-linux.txt"
(cd "$build" && "$simline" COM6 "$e2e/frames-windows.txt" wine ./qndt-cli.exe discover --port COM6 --local |
  tr -d '\r' >"$e2e/found-windows.txt")
cmp "$e2e/frames-linux.txt" "$e2e/frames-windows.txt"
grep -q '^[1-9][0-9]* devices\? answered' "$e2e/found-windows.txt"
echo "same $(wc -l <"$e2e/frames-windows.txt") frames in the same order"
echo "-- found by qndt-cli.exe:"; cat "$e2e/found-windows.txt"
echo "-- found by the Linux build:"; cat "$e2e/found-linux.txt"
cmp -s "$e2e/found-linux.txt" "$e2e/found-windows.txt" || echo "(the lists differ: see above)"
