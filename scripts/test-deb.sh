#!/usr/bin/env bash
# Installs the Debian package as a user would and takes it out again, in a
# clean Debian 12 root that mmdebstrap makes from this machine's configured
# Debian archive and throws away afterwards:
#
#   apt install ./qndt_<version>_amd64.deb   (apt pulls the dependencies)
#   qndt-cli --version, qndt-cli discover --port sim --local, qndt running
#   the desktop entry, icons, metainfo and manual pages in place and valid,
#   the watch's user in dialout, its unit passing systemd-analyze verify,
#   an instance enabled as the README says
#   apt purge qndt: no file of the package, no enabling link, no setting left
#
#   scripts/test-deb.sh [DEB]    default: dist/qndt_<version>_amd64.deb, built if missing
#
# Environment: QNDT_APT_SOURCES, the apt sources files to build the root
# from (default: this machine's deb822 files that use Debian's archive key).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
start=$SECONDS
log() { printf '== %s: %s\n' "$(date +%H:%M:%S)" "$*"; }

"$root/scripts/setup.sh" --package

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
deb=${1:-$root/dist/qndt_${version}_$(dpkg --print-architecture).deb}
[ -f "$deb" ] || "$root/scripts/build-deb.sh"
deb=$(realpath "$deb")
name=$(basename "$deb")

if [ -z "${QNDT_APT_SOURCES:-}" ]; then
  QNDT_APT_SOURCES=
  for f in /etc/apt/sources.list.d/*.sources; do
    grep -q 'debian-archive-keyring' "$f" && grep -qE '^Types:(.* )?deb( |$)' "$f" && QNDT_APT_SOURCES+="$f "
  done
fi
[ -n "$QNDT_APT_SOURCES" ] || { echo "no Debian archive in /etc/apt/sources.list.d; set QNDT_APT_SOURCES" >&2; exit 1; }
read -r -a sources <<<"$QNDT_APT_SOURCES"

work=$(mktemp -d /tmp/qndt-test-deb.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$deb" "$work/"

# The checks, run by mmdebstrap once the root is made ($1 is the root, with
# /proc, /sys and /dev mounted).
cat >"$work/check.sh" <<'EOF'
#!/bin/bash
set -euo pipefail
r=$1 name=$2 work=$3
inside() { chroot "$r" "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { printf -- '-- %s\n' "$*"; }
port=/dev/serial/by-id/usb-FTDI_USB-RS485_Cable_A10KZ3-if00-port0

# Every file and link of the root but logs, caches and package state, with
# its type, size and target.
snapshot() {
  find "$r" -xdev \( -path "$r/proc" -o -path "$r/sys" -o -path "$r/dev" -o -path "$r/tmp" -o -path "$r/root" \
    -o -path "$r/var/cache" -o -path "$r/var/log" -o -path "$r/var/lib/apt" -o -path "$r/var/lib/dpkg" \) -prune \
    -o -printf '%P %y %s %l\n' | sort >"$1"
}
# The README's lines.
install_it() {
  cp "$work/$name" "$r/root/"
  inside sh -c "cd /root && DEBIAN_FRONTEND=noninteractive apt install -y ./$name" >"$work/apt-install.log" 2>&1 ||
    { tail -30 "$work/apt-install.log"; fail "apt install"; }
  rm -f "$r/root/$name"
}
# The README's line. A root without systemd running enables the watch but
# cannot start it: that, and only that, is let pass.
enable_watch() {
  inside sh -c "systemctl enable --now qndt-watch@\$(systemd-escape --path $port)" >"$work/enable.log" 2>&1 ||
    grep -q 'not been booted with systemd' "$work/enable.log" || { cat "$work/enable.log"; fail "systemctl enable"; }
  grep -v 'booted with systemd\|connect to bus' "$work/enable.log" || true
}
purge_it() {
  inside env DEBIAN_FRONTEND=noninteractive apt-get purge -y qndt >"$work/apt-purge.log" 2>&1 ||
    { tail -30 "$work/apt-purge.log"; fail "apt purge"; }
  ! inside dpkg-query -W -f='${Status}\n' qndt 2>/dev/null | grep -q 'install ok' || fail "qndt still installed"
}

step "apt install ./$name"
install_it
grep -E '^(Need to get|After this operation)' "$work/apt-install.log" || true
inside dpkg-query -W -f='${Status} ${Version}\n' qndt | grep -qx 'install ok installed .*' || fail "qndt not installed"
inside dpkg -L qndt | sort >"$work/files"

step "qndt-cli --version"
if ! inside qndt-cli --version; then
  echo "(this build has no --version yet: qndt-cli --help instead)"
  inside qndt-cli --help | head -3
fi
step "qndt-cli discover --port sim --local"
inside qndt-cli discover --port sim --local | tee "$work/discover"
grep -q 'devices answered\.$' "$work/discover" || fail "discover found nothing"

step "qndt: the window starts and runs (offscreen, five seconds)"
status=0
inside env QT_QPA_PLATFORM=offscreen timeout 5 qndt || status=$?
[ "$status" = 124 ] || fail "qndt ended with status $status instead of running"

step "desktop entry, icons, metainfo, manual pages"
for f in /usr/share/applications/com.norvel.qndt.desktop /usr/share/metainfo/com.norvel.qndt.metainfo.xml \
         /usr/share/icons/hicolor/48x48/apps/qndt.png /usr/share/icons/hicolor/256x256/apps/qndt.png \
         /usr/share/man/man1/qndt.1.gz /usr/share/man/man1/qndt-cli.1.gz /usr/share/qndt/watch-alerts.yml; do
  [ -f "$r$f" ] || fail "$f missing"
done
desktop-file-validate "$r/usr/share/applications/com.norvel.qndt.desktop"
appstreamcli validate --no-net --pedantic "$r/usr/share/metainfo/com.norvel.qndt.metainfo.xml" >/dev/null
for page in qndt qndt-cli; do
  warnings=$(zcat "$r/usr/share/man/man1/$page.1.gz" | groff -man -ww -z -Tutf8 2>&1) || fail "$page.1: $warnings"
  [ -z "$warnings" ] || fail "$page.1: $warnings"
  zcat "$r/usr/share/man/man1/$page.1.gz" | grep -q '^\.SH SYNOPSIS' || fail "$page.1 is no manual page"
done
zcat "$r/usr/share/man/man1/qndt-cli.1.gz" | grep -q '^\.SS discover$' || fail "qndt-cli.1 lacks discover"

step "the watch: its user, its unit, an instance enabled"
inside id qndt-watch
inside id -nG qndt-watch | tr ' ' '\n' | grep -qx dialout || fail "qndt-watch is not in dialout"
[ -f "$r/lib/systemd/system/qndt-watch@.service" ] || fail "unit missing"
instance=qndt-watch@$(inside systemd-escape --path "$port").service
inside systemd-analyze verify --man=no "$instance"
enable_watch
[ -L "$r/etc/systemd/system/multi-user.target.wants/$instance" ] || fail "$instance not enabled"

step "apt purge qndt"
purge_it
left=0
while read -r f; do
  # Directories the package shared with others stay; its own files go.
  if [ -e "$r$f" ] && ! [ -d "$r$f" ]; then echo "left: $f"; left=1; fi
done <"$work/files"
for f in /etc/default/qndt-watch "/etc/systemd/system/multi-user.target.wants/$instance"; do
  if [ -e "$r$f" ] || [ -L "$r$f" ]; then echo "left: $f"; left=1; fi
done
find "$r" -xdev \( -path "$r/proc" -o -path "$r/sys" -o -path "$r/dev" -o -path "$r/var/log" \) -prune \
  -o -iname '*qndt*' -print | sed "s|^$r||" | grep . && left=1
[ "$left" = 0 ] || fail "the purge left files"

# Once more, now that its dependencies stay: installing, enabling a watch and
# purging must leave the root exactly as it was.
step "apt install, enable, apt purge again: the root as it was"
snapshot "$work/before"
install_it
enable_watch
purge_it
snapshot "$work/after"
diff "$work/before" "$work/after" || fail "the purge changed the root"
echo "nothing left (the system user qndt-watch stays, as Debian keeps system users)"
EOF
chmod +x "$work/check.sh"

log "a clean Debian 12 root from ${sources[*]}, then $name in it"
mmdebstrap --variant=apt --quiet \
  --customize-hook="$work/check.sh \"\$1\" $name $work" \
  bookworm /dev/null "${sources[@]}"

log "passed in $((SECONDS - start)) s; $name is $(du -k "$deb" | cut -f1) KiB," \
    "$(dpkg-deb -f "$deb" Installed-Size) KiB installed"
