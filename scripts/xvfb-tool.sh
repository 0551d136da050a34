# Sourced by the scripts that drive the tool on a virtual display.
# start_tool BINARY starts Xvfb on a free display and the tool on it, and
# stops both when the script ends; window, click and screenshot help drive it.

# start_display starts Xvfb alone (its pid in $xvfb) and points DISPLAY at it.
start_display() {
  # Xvfb picks a free display itself and tells us its number.
  exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
  xvfb=$!
  read -r -u 3 number
  export DISPLAY=:$number
}

start_tool() {
  start_display
  tool=
  trap stop_tool EXIT
  trap 'exit 1' INT TERM
  sleep 1
  "$1" >/dev/null 2>&1 &
  tool=$!
}

stop_tool() { [ -n "${tool:-}" ] && kill "$tool" 2>/dev/null; kill "$xvfb" 2>/dev/null; true; }

window() { # wait for a window by exact title (up to $2 seconds, default 10), print its id
  for _ in $(seq 1 $(( ${2:-10} * 10 ))); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "window '$1' did not appear" >&2; exit 1
}

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
screenshot() { import -window "$1" "$2"; }

# Ask a window to close, as its title bar's close button would: there is no
# window manager on the virtual display, and Escape closes no tool window.
close_window() {
  /usr/bin/python3 - "$1" <<'EOF'
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):  # as XClientMessageEvent, padded to an XEvent
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

display = x11.XOpenDisplay(None)
window = int(sys.argv[1])
event = ClientMessage()
event.type = 33  # ClientMessage
event.window = window
event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.format = 32
event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x11.XFlush(display)
x11.XCloseDisplay(display)
EOF
}
