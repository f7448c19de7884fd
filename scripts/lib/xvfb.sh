# Sourced by the measuring scripts: a private Xvfb, and the program on it.
#
#   xvfb_start WxHxDEPTH   starts Xvfb on a display number it picks itself; sets xvfb_pid and
#                          xvfb_display (":N")
#   xvfb_stop              stops it and waits for it
# Needs a work folder in $xvfb_work.

xvfb_pid=""
xvfb_display=""

xvfb_start() {
  # Xvfb writes its display number to descriptor 3 once it accepts connections.
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -br -noreset \
    3>"$xvfb_work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do
    grep -q . "$xvfb_work/display" 2>/dev/null && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; return 1; }
    sleep 0.1
  done
  xvfb_display=":$(head -n1 "$xvfb_work/display")"
  [ "$xvfb_display" != ":" ] || { echo "Xvfb did not report its display" >&2; return 1; }
}

xvfb_stop() {
  [ -n "$xvfb_pid" ] || return 0
  kill -TERM "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}
