# Sourced by the scripts that run the Windows build under Wine.
# make_wine_prefix makes a throw-away prefix in $WINEPREFIX with the fonts a
# Windows PC has: Debian's Wine loads its own Tahoma only from the prefix, and
# without it Qt's default "MS Shell Dlg" falls back to whatever font comes
# first, a mathematical one whose line height no caption fits.
make_wine_prefix() {
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  WINEPREFIX=$(mktemp -d /tmp/qndt-wine.XXXXXX)
  wineboot -i >/dev/null 2>&1
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
}
