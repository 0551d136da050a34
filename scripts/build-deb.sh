#!/usr/bin/env bash
# Builds the Debian package dist/qndt_<version>_amd64.deb the Debian way: the
# files of this checkout become the upstream tarball, debian/ is added, and
# dpkg-buildpackage and debhelper build the source and binary packages in
# build-deb/. lintian then checks them and must report no error and no
# warning.
#
#   scripts/build-deb.sh                 without the tests (scripts/run-tests.sh runs them)
#   QNDT_DEB_CHECK=1 scripts/build-deb.sh  builds and runs the tests as dh_auto_test does
#
# Environment: QNDT_JOBS (default 2).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QNDT_JOBS:-2}
log() { printf '== %s: %s\n' "$(date +%H:%M:%S)" "$*"; }

"$root/scripts/setup.sh" --package

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
upstream=${version%-*}
arch=$(dpkg --print-architecture)
work=$root/build-deb
tree=$work/qndt-$upstream

# The upstream tarball: every file git knows or would add, as it is in the
# checkout (uncommitted changes included), without debian/.
log "packing qndt_$upstream.orig.tar.xz"
rm -rf "$work" && mkdir -p "$tree"
(cd "$root" && git ls-files -z --cached --others --exclude-standard -- . ':!:debian' |
   while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
   tar --null -T - -cf -) | tar -xf - -C "$tree"
stamp=$(git -C "$root" log -1 --format=%ct)
tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" \
  -cJf "$work/qndt_$upstream.orig.tar.xz" "qndt-$upstream"
cp -r "$root/debian" "$tree/"

options="parallel=$jobs"
[ "${QNDT_DEB_CHECK:-0}" = 1 ] || options="$options nocheck"
log "dpkg-buildpackage ($options; log: build-deb/build.log)"
# ccache, where the machine has it, for a quicker second build.
command -v ccache >/dev/null && export CMAKE_CXX_COMPILER_LAUNCHER=ccache
(cd "$tree" && DEB_BUILD_OPTIONS=$options dpkg-buildpackage -us -uc) >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log"; exit 1; }

log "lintian"
lintian --fail-on error,warning --info --display-experimental "$work/qndt_${version}_$arch.changes"

deb=qndt_${version}_$arch.deb
mkdir -p "$root/dist"
cp "$work/$deb" "$root/dist/"
log "wrote dist/$deb ($(du -k "$root/dist/$deb" | cut -f1) KiB)"
dpkg-deb --contents "$root/dist/$deb" | awk '{print $6, $7, $8}'
