#!/usr/bin/env bash
# The program on a real Wayland compositor: a private Weston, reached through a private
# XDG_RUNTIME_DIR (mode 0700). The program starts with SDL_VIDEODRIVER=wayland, asks for and
# gets a full-screen surface, runs for about three seconds and ends with exit status 0 on
# SIGTERM; Weston is stopped afterwards and no process of the run is left.
#
#   WaylandSmokeTest.sh PROGRAM run     the above; files left in the runtime directory are
#                                       reported
#   WaylandSmokeTest.sh PROGRAM files   the same run, and any file the run leaves in the
#                                       runtime directory is a failure
#
# Weston runs with its X11 backend on a private Xvfb, not with its headless backend: the
# headless backend offers no wl_seat, and SDL 2.26 (Debian 12) then crashes inside SDL_Init
# (Wayland_InitMouse uses the missing seat; fixed upstream in SDL 2.30). The X11 backend gives
# Weston a seat with a keyboard and a pointer; the program itself never sees X11 (DISPLAY is
# unset for it).
#
# Exit status 77 (a skip) when weston or Xvfb is not installed.
set -euo pipefail

program=$1
mode=${2:-run}
width=640
height=480
socket=sorvel-test

for tool in weston Xvfb; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed"; exit 77; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sorvel-wayland.XXXXXX")
runtime=$scratch/runtime
mkdir -m 0700 "$runtime"
xvfb_pid=""
weston_pid=""
program_pid=""

# shellcheck source=../../scripts/lib/stop.sh
. "$(dirname "$0")/../../scripts/lib/stop.sh"
# shellcheck source=../../scripts/lib/fail.sh
. "$(dirname "$0")/../../scripts/lib/fail.sh"
cleanup() {
    [ -n "$program_pid" ] && stop "$program_pid"
    [ -n "$weston_pid" ] && stop "$weston_pid"
    [ -n "$xvfb_pid" ] && stop "$xvfb_pid"
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() { fail_with_logs "$scratch" "$@"; }

# Waits (up to 60 s, a limit for a broken set-up, not a measure of speed) until the command
# succeeds; fails if the process PID ends first.
wait_for() {
    local what=$1 pid=$2
    shift 2
    for _ in $(seq 600); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || fail "$what: the process ended first"
        sleep 0.1
    done
    fail "$what: not within 60 s"
}

# --- Xvfb, then Weston on it -------------------------------------------------------------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for "Xvfb reporting its display" "$xvfb_pid" grep -q . "$scratch/display"
display=":$(head -n1 "$scratch/display")"

env -u WAYLAND_DISPLAY DISPLAY="$display" XDG_RUNTIME_DIR="$runtime" \
    weston --backend=x11-backend.so --socket="$socket" --width="$width" --height="$height" \
           --use-pixman --idle-time=0 --no-config >"$scratch/weston.log" 2>&1 &
weston_pid=$!
wait_for "Weston opening its socket" "$weston_pid" test -S "$runtime/$socket"

# --- The program -------------------------------------------------------------------------------
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" SDL_VIDEODRIVER=wayland \
    WAYLAND_DEBUG=client "$program" >"$scratch/program.log" 2>&1 &
program_pid=$!

# Full screen: the program asked for it, and the compositor configured its toplevel with the
# output's size in answer.
full_screen() {
    grep -qE -- '-> xdg_toplevel@[0-9]+\.set_fullscreen\(' "$scratch/program.log" &&
        grep -A1000000 -E -- '-> xdg_toplevel@[0-9]+\.set_fullscreen\(' "$scratch/program.log" |
            grep -qE "xdg_toplevel@[0-9]+\.configure\($width, $height,"
}
wait_for "the program getting a full-screen surface" "$program_pid" full_screen

sleep 3
kill -0 "$program_pid" 2>/dev/null || fail "the program ended by itself"
grep -q 'Unhandled Exception' "$scratch/program.log" && fail "the program reported a failure"
commits=$(grep -cE -- '-> wl_surface@[0-9]+\.commit\(' "$scratch/program.log" || true)

kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status on SIGTERM, expected 0"
echo "the program ran full screen (${width}x${height}) on Weston, $commits surface commits," \
     "and ended with status 0 on SIGTERM"

# --- Weston and its clients stopped ------------------------------------------------------------
children=$(ps -o pid= --ppid "$weston_pid" || true)
kill -TERM "$weston_pid"
wait "$weston_pid" || true
weston_pid=""
for pid in $children; do
    wait_for "Weston's client $pid ending" "$$" bash -c "! kill -0 $pid 2>/dev/null"
done
stop "$xvfb_pid"
xvfb_pid=""

# --- What the run left behind --------------------------------------------------------------------
left=$(cd "$runtime" && find . -mindepth 1 -printf '%P (%s bytes)\n')
if [ -n "$left" ]; then
    if [ "$mode" = files ]; then
        fail "left in XDG_RUNTIME_DIR after the run: $left"
    fi
    echo "NOTE: left in XDG_RUNTIME_DIR after the run: $left"
fi
echo "Weston, its clients and Xvfb stopped"
