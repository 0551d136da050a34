#!/usr/bin/env bash
# Builds the Windows installer dist/qndt-<version>-x64.msi with Debian's
# msitools (wixl) from the files of the zip that scripts/build-windows.sh
# writes (built first if it is missing): per machine under Program Files,
# a Start menu shortcut, qndt-cli.exe beside the tool, an entry in the
# installed programs with the version and icon, and the upgrade code of
# packaging/windows/qndt.wxs, the same for every version.
#
#   scripts/build-msi.sh [ZIP]    default: dist/qndt-<version>-windows-x64.zip
#
# The zip's README.txt, which tells how to use the unpacked folder, stays out.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
log() { printf '== %s: %s\n' "$(date +%H:%M:%S)" "$*"; }

"$root/scripts/setup.sh" --package

project_version=$(sed -n 's/^project(.* VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
# Another version of the same files, elsewhere, for the upgrade test.
version=${QNDT_MSI_VERSION:-$project_version}
out=${QNDT_MSI_DIR:-$root/dist}
zip=${1:-$root/dist/qndt-$project_version-windows-x64.zip}
[ -f "$zip" ] || "$root/scripts/build-windows.sh"
zip=$(realpath "$zip")

work=$root/build-msi
rm -rf "$work" && mkdir -p "$work"
unzip -q "$zip" -d "$work"
files=$(find "$work" -mindepth 1 -maxdepth 1 -type d)
rm -f "$files/README.txt"

# files.wxs: a component for each file (Windows installer's rule: one file,
# one component), in the installation folder or a folder of it, with ids
# made from its path so that they stay the same from one build to the next.
id() { printf '%s' "$1" | tr -c 'A-Za-z0-9' '_'; }
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">'
  echo '  <Fragment>'
  echo '    <DirectoryRef Id="INSTALLDIR">'
  (cd "$files" && find . -type f | sed 's|^\./||' | sort) | while read -r f; do
    case "$f" in
      */*/*) echo "build-msi.sh: $f is two folders deep; only one level is supported" >&2; exit 1 ;;
    esac
  done
  (cd "$files" && find . -mindepth 1 -maxdepth 1 -type f | sed 's|^\./||' | sort) | while read -r f; do
    echo "      <Component Id=\"c_$(id "$f")\" Guid=\"*\" Win64=\"yes\"><File Id=\"f_$(id "$f")\" KeyPath=\"yes\" Source=\"\$(var.SourceDir)/$f\"/></Component>"
  done
  (cd "$files" && find . -mindepth 1 -maxdepth 1 -type d | sed 's|^\./||' | sort) | while read -r d; do
    echo "      <Directory Id=\"d_$(id "$d")\" Name=\"$d\">"
    (cd "$files/$d" && find . -type f | sed 's|^\./||' | sort) | while read -r f; do
      echo "        <Component Id=\"c_$(id "$d/$f")\" Guid=\"*\" Win64=\"yes\"><File Id=\"f_$(id "$d/$f")\" KeyPath=\"yes\" Source=\"\$(var.SourceDir)/$d/$f\"/></Component>"
    done
    echo '      </Directory>'
  done
  echo '    </DirectoryRef>'
  echo '    <ComponentGroup Id="Files">'
  (cd "$files" && find . -type f | sed 's|^\./||' | sort) | while read -r f; do
    echo "      <ComponentRef Id=\"c_$(id "$f")\"/>"
  done
  echo '    </ComponentGroup>'
  echo '  </Fragment>'
  echo '</Wix>'
} >"$work/files.wxs"

msi=qndt-$version-x64.msi
mkdir -p "$out"
# wixl takes sources by relative paths only.
cp "$root/packaging/windows/qndt.wxs" "$root/packaging/windows/qndt.ico" "$work/"
(cd "$work" && wixl -a x64 -D Version="$version" -D SourceDir="$(basename "$files")" -D Icon=qndt.ico \
   -o "$msi" qndt.wxs files.wxs)
mv "$work/$msi" "$out/"
log "wrote $out/$msi ($(du -k "$out/$msi" | cut -f1) KiB, $(grep -c '<ComponentRef' "$work/files.wxs") files)"
