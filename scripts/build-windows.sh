#!/usr/bin/env bash
# Builds the tool for 64-bit Windows on this Debian machine and packs it into
# dist/qndt-<version>-windows-x64.zip.
#
#   scripts/build-windows.sh            packages, Qt's base (once), qndt.exe, qndt-cli.exe, the zip
#   scripts/build-windows.sh --qt-only  stop once Qt's base is in the cache
#
# Debian has the MinGW-w64 compilers and Wine but no Qt for Windows, so Qt's
# base (the same 6.4.2 as the host's Qt, whose moc/rcc/uic it reuses) is built
# from Debian's own source package into a cache outside the repository and
# reused from then on. That first build takes about half an hour on two cores.
#
# Environment: QNDT_WIN_CACHE (default ~/.cache/qndt-windows), QNDT_JOBS (default 2).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${QNDT_WIN_CACHE:-$HOME/.cache/qndt-windows}
jobs=${QNDT_JOBS:-2}
qt_prefix=$cache/qt6-mingw
toolchain=$cache/mingw-toolchain.cmake

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

log() { printf '== %s: %s\n' "$(date +%H:%M:%S)" "$*"; }

install_packages() {
  local packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 fonts-wine cmake ninja-build perl
                  qt6-base-dev qt6-base-dev-tools libgtest-dev zip xz-utils)
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
}

# A deb-src entry for the archive the host's packages come from, so that
# apt-get source finds the same qt6-base the host runs.
add_deb_src() {
  local list=/etc/apt/sources.list.d/qndt-deb-src.sources
  [ -f "$list" ] && return 0
  local uri suite
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  # The archive (or mirror) apt already takes this release's main packages from.
  uri=$(apt-cache policy | awk -v want="$suite/main" '$3 == want && $NF == "Packages" { print $2; exit }')
  if [ -z "$uri" ]; then
    echo "build-windows.sh: no apt source for $suite main found; add one (or a deb-src entry) and run again" >&2
    exit 1
  fi
  log "adding deb-src for $suite from $uri"
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$suite" | "${as_root[@]}" tee "$list" >/dev/null
  "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
}

write_toolchain() {
  mkdir -p "$cache"
  cat >"$toolchain" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
EOF
}

build_qt() {
  if [ -f "$qt_prefix/.complete" ]; then
    log "Qt base for MinGW found in $qt_prefix"
    return 0
  fi
  add_deb_src
  local src=$cache/src
  mkdir -p "$src"
  if ! ls "$src"/qt6-base_*.orig.tar.xz >/dev/null 2>&1; then
    log "fetching Debian's qt6-base source"
    (cd "$src" && apt-get source --download-only qt6-base)
  fi
  local tarball
  tarball=$(ls "$src"/qt6-base_*.orig.tar.xz | tail -1)
  local tree=$src/qtbase
  if [ ! -f "$tree/CMakeLists.txt" ]; then
    log "unpacking $(basename "$tarball")"
    rm -rf "$tree" && mkdir -p "$tree"
    tar -xf "$tarball" -C "$tree" --strip-components=1
  fi
  write_toolchain
  local build=$cache/qt-build
  mkdir -p "$build"
  log "configuring Qt base for MinGW"
  # Only what the tool needs: no modules it does not use, no widgets it never
  # shows, and the bundled third-party libraries rather than MinGW's few.
  # directwrite3 goes with direct2d: Qt 6.4 builds the DirectWrite font
  # database into Gui only when both are on, yet the Windows platform plugin
  # still refers to it when directwrite3 alone is on, and does not link.
  local off=(sql network dbus printsupport concurrent xml tabletevent direct2d directwrite3 jpeg
             graphicsview mdiarea dockwidget calendarwidget datetimeedit fontdialog colordialog wizard
             undoview undostack lcdnumber dial splashscreen keysequenceedit pdf textodfwriter
             system_zlib system_pcre2 system_harfbuzz system_freetype system_png system_jpeg
             system_doubleconversion system_textmarkdownreader)
  local features=() f
  for f in "${off[@]}"; do features+=("-DFEATURE_$f=OFF"); done
  cmake -S "$tree" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    "${features[@]}" >"$cache/qt-configure.log" 2>&1 \
    || { tail -40 "$cache/qt-configure.log"; exit 1; }
  log "building Qt base with -j$jobs (log: $cache/qt-build.log)"
  local start=$SECONDS
  nice cmake --build "$build" --parallel "$jobs" >"$cache/qt-build.log" 2>&1 \
    || { tail -40 "$cache/qt-build.log"; exit 1; }
  cmake --install "$build" >"$cache/qt-install.log" 2>&1
  echo "$((SECONDS - start))" >"$qt_prefix/.build-seconds"
  touch "$qt_prefix/.complete"
  log "Qt base built in $(( (SECONDS - start) / 60 )) min"
}

# The tool against that Qt, in build-windows/ of the repository.
build_tool() {
  log "building qndt.exe and qndt-cli.exe"
  [ -f "$root/build-windows/CMakeCache.txt" ] ||
    "$qt_prefix/bin/qt-cmake" -S "$root" -B "$root/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DQNDT_BUILD_TESTS=OFF >/dev/null
  cmake --build "$root/build-windows" --parallel "$jobs" --target qndt qndt-cli
}

# Where the DLLs an executable may import come from: Qt's, then MinGW's runtime.
dll_dirs() {
  echo "$qt_prefix/bin"
  dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)"
  dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)"
  echo /usr/x86_64-w64-mingw32/lib
}

# Copy into $2 every DLL that $1 imports, and theirs, that is not Windows' own.
copy_imports() {
  local file=$1 dest=$2 dll dir
  for dll in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
    [ -f "$dest/$dll" ] && continue
    for dir in $(dll_dirs); do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$dest/"
        copy_imports "$dest/$dll" "$dest"
        break
      fi
    done
  done
}

package() {
  local build=$root/build-windows version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  local name=qndt-$version-windows-x64
  local stage=$build/stage/$name
  rm -rf "$build/stage" && mkdir -p "$stage/platforms" "$stage/styles"
  cp "$build/qndt.exe" "$build/qndt-cli.exe" "$stage/"
  # Plugins are loaded, not imported: the Windows platform and its native style.
  cp "$qt_prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
  cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
  local f
  for f in "$stage"/*.exe "$stage"/platforms/*.dll "$stage"/styles/*.dll; do
    copy_imports "$f" "$stage"
  done
  x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
  cp "$root/packaging/windows/README.txt" "$stage/"
  mkdir -p "$root/dist"
  rm -f "$root/dist/$name.zip"
  (cd "$build/stage" && zip -qr -9 "$root/dist/$name.zip" "$name")
  log "wrote dist/$name.zip ($(du -k "$root/dist/$name.zip" | cut -f1) KiB)"
  (cd "$build/stage" && find "$name" -type f | sort)
}

install_packages
build_qt
[ "${1:-}" = --qt-only ] && exit 0
build_tool
package
