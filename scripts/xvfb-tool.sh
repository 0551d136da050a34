# Sourced by the scripts that drive the tool on a virtual display.
# start_tool BINARY starts Xvfb on a free display and the tool on it, and
# stops both when the script ends; window, click and screenshot help drive it.

start_tool() {
  # Xvfb picks a free display itself and tells us its number.
  exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
  xvfb=$!
  read -r -u 3 number
  export DISPLAY=:$number
  tool=
  trap stop_tool EXIT
  trap 'exit 1' INT TERM
  sleep 1
  "$1" >/dev/null 2>&1 &
  tool=$!
}

stop_tool() { [ -n "${tool:-}" ] && kill "$tool" 2>/dev/null; kill "$xvfb" 2>/dev/null; true; }

window() { # wait for a window by exact title, print its id
  for _ in $(seq 1 100); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "window '$1' did not appear" >&2; exit 1
}

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
screenshot() { import -window "$1" "$2"; }
