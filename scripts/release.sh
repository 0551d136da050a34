#!/usr/bin/env bash
# Everything a release hands out, each built and then tested by installing
# it: the Debian package, the Windows zip and the Windows installer, in dist/.
# The Windows build needs Qt's base for MinGW, built once (about half an
# hour) into ~/.cache/qndt-windows by scripts/build-windows.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build-deb.sh"
"$root/scripts/test-deb.sh"
"$root/scripts/build-windows.sh"
"$root/scripts/build-msi.sh"
"$root/scripts/test-msi.sh"
ls -l "$root/dist"
