# Sourced by the scripts that run the Windows build under Wine.
# make_wine_prefix makes a throw-away prefix in $WINEPREFIX set up as a
# Windows PC comes:
# - Wine's own Tahoma in its fonts folder: Debian's Wine loads it only from
#   there, and without it Qt's default "MS Shell Dlg" falls back to whatever
#   font comes first, a mathematical one whose line height no caption fits;
# - font smoothing on, as Windows' ClearType is: without it Wine draws Tahoma
#   at 9 and 10 pixels with its i's and l's missing.
# The caller stops its server with wineserver -k.
make_wine_prefix() {
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  WINEPREFIX=$(mktemp -d /tmp/qndt-wine.XXXXXX)
  wineboot -i >/dev/null 2>&1
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  wine reg add 'HKCU\Control Panel\Desktop' /v FontSmoothing /t REG_SZ /d 2 /f >/dev/null 2>&1
  wine reg add 'HKCU\Control Panel\Desktop' /v FontSmoothingType /t REG_DWORD /d 2 /f >/dev/null 2>&1
  # One server for the prefix's whole life (cleanup stops it), away from any
  # terminal: otherwise each program that finds none starts its own, in
  # whatever terminal that program has (a test's pseudo-terminal among them).
  # Wine's own services start with it here too, or they would hold the
  # output of the first program run (and ctest would wait for its end).
  wineserver -w
  setsid wineserver -p </dev/null >/dev/null 2>&1
  wineboot </dev/null >/dev/null 2>&1
}
