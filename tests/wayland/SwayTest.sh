#!/usr/bin/env bash
# The program on sway, headless, started as an idle launcher starts it: swayidle runs it
# after one idle second (there are no input devices, so the seat is idle from the start).
# Checks that the whole output shows one wheel colour (read back with grim), that the first
# phrase shows and leaves the output one colour again, that a key typed with wtype ends the
# program with exit status 0, and that no process of the run is left afterwards.
#
#   SwayTest.sh PROGRAM
#
# sway refuses to run as root: as root the script copies the program and itself into a
# scratch folder that nobody owns and runs the test there as nobody, with a fresh HOME and
# XDG_RUNTIME_DIR (mode 0700). Exit status 77 (a skip) when sway, swayidle, grim or wtype is
# not installed.
#
# Debian 12's SDL 2.26.5 can crash inside xkbcommon when a virtual keyboard first appears on
# the seat with a key already pressed (as a lone `wtype a` does). A virtual keyboard made
# before the program starts, and kept until the end, avoids that moment.
set -euo pipefail

program=$1
width=1280
height=720

for tool in sway swayidle grim wtype; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed"; exit 77; }
done

if [ "$(id -u)" -eq 0 ]; then
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/sorvel-sway.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    chmod 0755 "$scratch"
    install -m 0755 "$program" "$scratch/sorvel"
    # The copy keeps its place beside the scripts' shared helpers.
    install -D -m 0644 "$0" "$scratch/tests/wayland/SwayTest.sh"
    install -D -m 0644 "$(dirname "$0")/../../scripts/lib/stop.sh" "$scratch/scripts/lib/stop.sh"
    install -D -m 0644 "$(dirname "$0")/../../scripts/lib/fail.sh" "$scratch/scripts/lib/fail.sh"
    mkdir -m 0700 "$scratch/home" "$scratch/runtime"
    chown nobody:nogroup "$scratch/home" "$scratch/runtime"
    status=0
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i PATH=/usr/bin:/bin HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" \
        bash "$scratch/tests/wayland/SwayTest.sh" "$scratch/sorvel" || status=$?
    exit "$status"
fi

if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -O "$XDG_RUNTIME_DIR" ]; then
    echo "FAIL: XDG_RUNTIME_DIR must be a folder of this user's" >&2
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvel-sway-run.XXXXXX")
sway_pid=""
idle_pid=""
keyboard_pid=""
# shellcheck source=../../scripts/lib/stop.sh
. "$(dirname "$0")/../../scripts/lib/stop.sh"
# shellcheck source=../../scripts/lib/fail.sh
. "$(dirname "$0")/../../scripts/lib/fail.sh"
program_pids() { pgrep -u "$(id -u)" -f "^$program" || true; }
cleanup() {
    for pid in $(program_pids); do kill -KILL "$pid" 2>/dev/null || true; done
    [ -n "$keyboard_pid" ] && stop "$keyboard_pid"
    [ -n "$idle_pid" ] && stop "$idle_pid"
    [ -n "$sway_pid" ] && stop "$sway_pid"
    rm -rf "$work"
}
trap cleanup EXIT

fail() { fail_with_logs "$work" "$@"; }

# Waits (up to 60 s, a limit for a broken set-up, not a measure of speed) until the command
# succeeds.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 600); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$what: not within 60 s"
}

# The colour of one pixel of the output, as "R G B".
pixel() { grim -t ppm -g "$1,$2 1x1" - 2>/dev/null | tail -c 3 | od -An -tu1 | xargs; }

# True when the corners and the middle of the output show one colour of the wheel: one
# channel full, one empty.
shows_wheel() {
    local first="" p c
    for p in "0 0" "$((width - 1)) 0" "0 $((height - 1))" "$((width - 1)) $((height - 1))" \
             "$((width / 2)) $((height / 2))"; do
        # shellcheck disable=SC2086 # "x y": two words
        c=$(pixel $p)
        [ -n "$c" ] || return 1
        [ -z "$first" ] && first=$c
        [ "$c" = "$first" ] || return 1
    done
    # shellcheck disable=SC2086
    set -- $first
    local max=$1 min=$1
    for v in "$2" "$3"; do
        ((v > max)) && max=$v
        ((v < min)) && min=$v
    done
    [ "$max" -eq 255 ] && [ "$min" -eq 0 ]
}

# --- sway ----------------------------------------------------------------------------------
printf 'output HEADLESS-1 mode %dx%d\n' "$width" "$height" >"$work/sway.conf"
env -u WAYLAND_DISPLAY -u DISPLAY WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
sway_pid=$!
socket() { find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'wayland-*' -type s | head -n1; }
has_socket() { [ -n "$(socket)" ]; }
wait_for "sway opening its socket" has_socket
export WAYLAND_DISPLAY
WAYLAND_DISPLAY=$(basename "$(socket)")
unset DISPLAY

# The keyboard the program will know from its start: wtype makes its virtual keyboard, then
# sleeps (it is stopped long before it would type).
wtype -s 3600000 -k F24 >"$work/keyboard.log" 2>&1 &
keyboard_pid=$!

# --- The program, started by swayidle after one idle second ---------------------------------
SDL_VIDEODRIVER=wayland swayidle -w timeout 1 \
    "'$program'; echo \$? >'$work/status'" >"$work/swayidle.log" 2>&1 &
idle_pid=$!
wait_for "the program showing the wheel on the whole output" shows_wheel
[ -n "$(program_pids)" ] || fail "the wheel is shown, but the program is not running"
echo "the program covers the ${width}x${height} output with the wheel colour $(pixel 0 0)"

# --- The first phrase crosses, and leaves nothing behind ------------------------------------
# Its glyphs are black. While it moves only the changed rectangles are copied into the buffer
# the compositor shows, so it shows only if those copies are right, and the output is one
# colour again after it only if nothing of it was left stale in that buffer.
black_pixels() {
    grim -t ppm - 2>/dev/null | tail -c $((width * height * 3)) | od -An -v -tu1 -w3 |
        awk '$1 == 0 && $2 == 0 && $3 == 0 { n++ } END { print n + 0 }'
}
phrase_shown() { [ "$(black_pixels)" -gt 100 ]; }
wait_for "the first phrase showing" phrase_shown
phrase_gone() { [ "$(black_pixels)" -eq 0 ] && shows_wheel; }
wait_for "the wheel colour filling the output again after the phrase" phrase_gone
echo "the first phrase crossed and the output is one wheel colour again: $(pixel 0 0)"

# --- A key ends it ---------------------------------------------------------------------------
wtype a
wait_for "the program ending on a key" test -s "$work/status"
status=$(cat "$work/status")
[ "$status" -eq 0 ] || fail "the program ended with status $status after a key, expected 0"
echo "a key typed with wtype ended the program with status 0"

# --- Nothing left ----------------------------------------------------------------------------
stop "$idle_pid"
idle_pid=""
stop "$keyboard_pid"
keyboard_pid=""
stop "$sway_pid"
sway_pid=""
[ -z "$(program_pids)" ] || fail "a process of the program was left: $(program_pids)"
echo "sway, swayidle and the program all ended"
