#!/usr/bin/env bash
# Installs the Windows installer as an IT department would, silently, in a
# throw-away Wine prefix, and takes it out again:
#
#   msiexec /i qndt-<version>-x64.msi /qn
#   the installed qndt-cli.exe --version and discover --port sim --local,
#   the Start menu shortcut, the installed programs' entry with version and icon
#   the same files as version 9.99 installed over it: one entry, in place
#   msiexec /x ... /qn: no file, shortcut or registry key of it left
#
#   scripts/test-msi.sh [MSI]    default: dist/qndt-<version>-x64.msi, built if missing
#
# Environment: QNDT_ZIP, the zip the later version is made from (default:
# the one scripts/build-msi.sh takes); QNDT_KEEP_PREFIX=1 keeps the prefix.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
start=$SECONDS
log() { printf '== %s: %s\n' "$(date +%H:%M:%S)" "$*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(sed -n 's/^project(.* VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
msi=${1:-$root/dist/qndt-$version-x64.msi}
[ -f "$msi" ] || "$root/scripts/build-msi.sh"
msi=$(realpath "$msi")

. "$root/scripts/wine-prefix.sh"
make_wine_prefix
work=$WINEPREFIX/test-msi
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"; }
trap cleanup EXIT
[ -n "${QNDT_KEEP_PREFIX:-}" ] && trap - EXIT
mkdir -p "$work"

c=$WINEPREFIX/drive_c
dir="$c/Program Files/Quenta Diagnostic Tool"
# Windows puts a per-machine install's shortcut in the common Start menu;
# Wine's msiexec in the user's, whatever the install's scope.
shortcuts=("$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quenta Diagnostic Tool.lnk"
           "$c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quenta Diagnostic Tool.lnk")
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# Every file under C:\ but Wine's own temporary and cached ones, and the
# registry outside its volatile parts.
snapshot() {
  (cd "$c" && find . -path ./windows/temp -prune -o -path ./windows/Installer -prune -o -path './users/*/Temp' -prune \
     -o -path './users/*/AppData/Local' -prune -o -print | sort) >"$1.files"
  wine reg query 'HKLM\Software' /s 2>/dev/null | tr -d '\r' | grep -v -i -E 'Wine\\|Explorer\\|Volatile|^$' >"$1.reg" || true
}
# The installed programs' entry named Quenta Diagnostic Tool, as "key value" lines.
entry() {
  wine reg query "$uninstall" /s 2>/dev/null | tr -d '\r' |
    awk -v RS= '/DisplayName[^\n]*Quenta Diagnostic Tool/' || true
}
msiexec() {
  local status=0
  wine msiexec "$@" /qn /l*v "$(winepath -w "$work/msiexec.log")" >/dev/null 2>&1 || status=$?
  [ "$status" = 0 ] || { iconv -f utf-16 -t utf-8 "$work/msiexec.log" 2>/dev/null | grep -i -E 'error|return value 3' | head; return "$status"; }
}

snapshot "$work/before"

log "msiexec /i $(basename "$msi") /qn"
msiexec /i "$(winepath -w "$msi")" || fail "msiexec /i"
for f in qndt.exe qndt-cli.exe platforms/qwindows.dll; do
  [ -f "$dir/$f" ] || fail "$f not installed"
done
found=
for f in "${shortcuts[@]}"; do [ -f "$f" ] && found=$f; done
[ -n "$found" ] || fail "no Start menu shortcut"
echo "shortcut: ${found#"$c/"}"
strings "$found" | grep -xF 'C:\Program Files\Quenta Diagnostic Tool\qndt.exe' >/dev/null || fail "the shortcut does not start qndt.exe"
msiinfo export "$msi" Property | tr -d '\r' | grep -qx 'ALLUSERS.1' || fail "not a per-machine install"
entry | tee "$work/entry"
grep -q "DisplayVersion.*$version" "$work/entry" || fail "the installed programs' entry lacks the version"
# The entry's icon: Windows names it in DisplayIcon; Wine's msiexec leaves
# that out but caches the icon where the entry would find it.
grep -q 'DisplayIcon' "$work/entry" || ls "$c"/windows/Installer/\{*\}/qndt.ico >/dev/null 2>&1 ||
  fail "the installed programs' entry has no icon"

cli() { wine "C:\\Program Files\\Quenta Diagnostic Tool\\qndt-cli.exe" "$@" 2>/dev/null | tr -d '\r'; }
log "qndt-cli.exe --version"
if ! cli --version; then
  echo "(this build has no --version yet: qndt-cli.exe --help instead)"
  cli --help | head -3
fi
log "qndt-cli.exe discover --port sim --local"
cli discover --port sim --local | tee "$work/discover"
grep -q 'devices answered\.$' "$work/discover" || fail "discover found nothing"

log "msiexec /x $(basename "$msi") /qn"
msiexec /x "$(winepath -w "$msi")" || fail "msiexec /x"
left_as_before() {
  [ -z "$(entry)" ] || fail "still in the installed programs"
  snapshot "$work/after"
  diff "$work/before.files" "$work/after.files" || fail "files left"
  # Registry keys that were not there before may only be Windows Installer's
  # own empty lists, which the first install of any package makes.
  local extra
  extra=$(diff "$work/before.reg" "$work/after.reg" | grep '^[<>]' |
    grep -v -E '^> HKEY_LOCAL_MACHINE\\.*\\(Installer|Features|Products|UpgradeCodes|UserData|S-1-5-18|Components)$' || true)
  [ -z "$extra" ] || { echo "$extra"; fail "registry keys or values left"; }
}
left_as_before

log "again, then a later version over it"
QNDT_MSI_VERSION=9.99 QNDT_MSI_DIR=$work "$root/scripts/build-msi.sh" ${QNDT_ZIP:-} >/dev/null
msiexec /i "$(winepath -w "$msi")" || fail "msiexec /i"
msiexec /i "$(winepath -w "$work/qndt-9.99-x64.msi")" || fail "msiexec /i 9.99"
entry >"$work/entry"
[ "$(grep -c DisplayName "$work/entry")" = 1 ] || { cat "$work/entry"; fail "not one entry after the upgrade"; }
grep -q 'DisplayVersion.*9\.99' "$work/entry" || fail "the upgrade did not replace $version"
[ -f "$dir/qndt-cli.exe" ] || fail "the upgrade lost qndt-cli.exe"
msiexec /x "$(winepath -w "$work/qndt-9.99-x64.msi")" || fail "msiexec /x 9.99"
left_as_before

log "passed in $((SECONDS - start)) s; $(basename "$msi") is $(du -k "$msi" | cut -f1) KiB"
