#!/usr/bin/env bash
# Installs from Debian's packages whatever the build, the tests and the
# screenshots need and is not there yet. Quick when nothing is missing.
#   scripts/setup.sh --fuzz         clang and libFuzzer instead, for scripts/fuzz.sh
#   scripts/setup.sh --prometheus   Prometheus itself (its server and promtool), for
#                                   scripts/watch-prometheus.sh and the rule check
#   scripts/setup.sh --package      also Debian's packaging tools, for scripts/build-deb.sh,
#                                   scripts/test-deb.sh and scripts/build-msi.sh
set -euo pipefail

packages=(g++ make cmake pkg-config qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libgl-dev
          libgtest-dev prometheus-cpp-dev ser2net xvfb xauth xdotool x11-apps imagemagick fonts-dejavu-core python3
          desktop-file-utils appstream)
[ "${1:-}" = --fuzz ] && packages=(clang libclang-rt-14-dev)
[ "${1:-}" = --prometheus ] && packages=(prometheus curl)
# The build's own packages too: dpkg-buildpackage checks the build dependencies.
[ "${1:-}" = --package ] && packages+=(dpkg-dev debhelper fakeroot lintian
                                       systemd mmdebstrap msitools wixl)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
