#!/usr/bin/env bash
# sorvel-idle on a private Xvfb with no input, idle time from the X server's MIT-SCREEN-SAVER
# extension, and a private session bus:
#   - the display starts no sooner than the delay after the last key, and a key ends it;
#   - it starts again after the next idle spell, and keys before the delay is up put it off;
#   - an org.freedesktop.ScreenSaver inhibit (sorvel-idle serves the name on this bus) keeps
#     it off until UnInhibit, until the inhibiting client leaves the bus, or until another
#     program takes the name over; with XDG_CURRENT_DESKTOP naming a desktop whose own daemon
#     serves the name, sorvel-idle leaves it alone;
#   - XScreenSaverSuspend keeps it off until the suspending client ends;
#   - a second sorvel-idle for the display refuses to start;
#   - SIGINT while it waits and SIGTERM while a display runs stop it (and the display) with
#     status 0, and the server's saver settings are as they were.
# Keys go through XTEST (xdotool). The figures it prints are the delays measured.
#
#   X11IdleTest.sh BUILD_DIR TEST_CLIENT
set -euo pipefail

build=$1
client=$2
delay=3

for tool in Xvfb xdotool xset dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool not installed" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvel-idle-x11.XXXXXX")
xvfb_pid="" bus_pid="" idle_pid="" holder_pid="" writer_pid=""
here=$(dirname "$0")
# shellcheck source=../../scripts/lib/stop.sh
. "$here/../../scripts/lib/stop.sh"
# shellcheck source=../../scripts/lib/fail.sh
. "$here/../../scripts/lib/fail.sh"
# shellcheck source=lib.sh
. "$here/lib.sh"
cleanup() {
    [ -n "$writer_pid" ] && stop "$writer_pid"
    [ -n "$holder_pid" ] && stop "$holder_pid"
    [ -n "$idle_pid" ] && stop "$idle_pid"
    [ -n "$bus_pid" ] && stop "$bus_pid"
    [ -n "$xvfb_pid" ] && stop "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
fail() { fail_with_logs "$work" "$@"; }

# --- Xvfb and a session bus of the test's own ------------------------------------------------
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for "Xvfb starting" grep -q . "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
dbus-daemon --session --nofork --nosyslog --print-address=3 3>"$work/bus" \
    >"$work/dbus.log" 2>&1 &
bus_pid=$!
wait_for "the session bus starting" grep -q . "$work/bus"
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
unset WAYLAND_DISPLAY WAYLAND_SOCKET

saver_settings() { xset q | grep -A2 '^Screen Saver:'; }
settings_before=$(saver_settings)

key() { xdotool key space; }

name_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}

# --- On a desktop whose own daemon serves org.freedesktop.ScreenSaver, it leaves the name ----
XDG_CURRENT_DESKTOP=XFCE "$build/sorvel-idle" "${delay}s" >"$work/xfce.log" 2>&1 &
idle_pid=$!
wait_for "sorvel-idle starting under XFCE" grep -q 'idle source:' "$work/xfce.log"
! grep -q 'serving org.freedesktop.ScreenSaver' "$work/xfce.log" &&
    ! name_owned org.freedesktop.ScreenSaver ||
    fail "sorvel-idle took org.freedesktop.ScreenSaver on Xfce, whose own daemon serves it"
kill -INT "$idle_pid"
status=0
wait "$idle_pid" || status=$?
[ "$status" -eq 0 ] || fail "sorvel-idle ended with status $status on SIGINT, expected 0"
[ "$(saver_settings)" = "$settings_before" ] ||
    fail "the server's saver settings were not put back after SIGINT: $(saver_settings)"
echo "with XDG_CURRENT_DESKTOP=XFCE it left org.freedesktop.ScreenSaver to the desktop; SIGINT ended it with 0"

# --- It starts after the delay, and a key ends it ---------------------------------------------
idle_log=$work/idle.log
"$build/sorvel-idle" "${delay}s" >"$idle_log" 2>&1 &
idle_pid=$!
wait_for "sorvel-idle choosing its idle source" grep -q 'idle source: X11 MIT-SCREEN-SAVER' \
    "$work/idle.log"
grep -q 'serving org.freedesktop.ScreenSaver' "$work/idle.log" ||
    fail "sorvel-idle does not serve org.freedesktop.ScreenSaver on a bus where no one does"
status=0
timeout 10 "$build/sorvel-idle" "${delay}s" 2>"$work/second.log" || status=$?
[ "$status" -eq 1 ] || fail "a second sorvel-idle for $DISPLAY ended with status $status, expected 1"
grep -qF "another sorvel-idle (pid $idle_pid) already runs for $DISPLAY" "$work/second.log" ||
    fail "a second sorvel-idle said: $(cat "$work/second.log")"
echo "a second sorvel-idle for $DISPLAY refused with status 1"
t0=$(now)
key
wait_for_display
first=$(seconds_between "$t0" "$display_seen")
at_least "$first" "$delay" || fail "the display started ${first} s after a key, before the delay"
echo "started ${first} s after the last key (delay ${delay} s)"
end_display key
echo "a key ended the display"

# --- Again after the next idle spell ----------------------------------------------------------
wait_for_display
again=$(seconds_between "$last_key" "$display_seen")
at_least "$again" "$delay" || fail "the display started again ${again} s after a key"
echo "started again ${again} s after the key that ended it"
end_display key

# --- Keys before the delay is up put it off ---------------------------------------------------
# A key every second for six seconds: the display may only start where a gap between two keys
# was the whole delay (which only a very slow machine makes).
previous=$last_key
for _ in $(seq 6); do
    sleep 1
    if has_display; then
        gap=$(seconds_between "$previous" "$(now)")
        at_least "$gap" "$delay" || fail "the display started ${gap} s after a key"
        end_display key
    fi
    previous=$(now)
    key
done
wait_for_display
after_keys=$(seconds_between "$previous" "$display_seen")
at_least "$after_keys" "$delay" || fail "the display started ${after_keys} s after the last key"
echo "with a key every second it stayed off; started ${after_keys} s after the last key"
end_display key

# hold KIND: starts the test client holding KIND; its standard input is a pipe that stays open
# while a writer process lives (no descriptor of this shell holds it, so nothing started later
# inherits it). release: ends the writer, and the client lets go.
hold() {
    rm -f "$work/hold"
    mkfifo "$work/hold"
    "$client" "$1" <"$work/hold" >"$work/holder.out" 2>"$work/holder.log" &
    holder_pid=$!
    sleep 3600 >"$work/hold" &
    writer_pid=$!
    wait_for "the test client holding $1" grep -q ready "$work/holder.out"
}
release() {
    kill "$writer_pid"
    wait "$writer_pid" 2>/dev/null || true
    writer_pid=""
    wait "$holder_pid" || fail "the test client ended with status $?"
    holder_pid=""
}

# --- A freedesktop inhibit keeps it off, until UnInhibit --------------------------------------
wait_for "no display" no_display
hold inhibit
key
stays_off $((delay * 3)) || fail "the display started while org.freedesktop.ScreenSaver was inhibited"
echo "an org.freedesktop.ScreenSaver inhibit kept it off for $((delay * 3)) s"
released=$(now)
release
wait_for_display
after=$(seconds_between "$released" "$display_seen")
at_least "$after" "$delay" || fail "the display started ${after} s after UnInhibit"
echo "started ${after} s after UnInhibit"
end_display key

# --- ... or until the inhibiting client leaves the bus ----------------------------------------
hold inhibit
key
stays_off $((delay * 2)) || fail "the display started while org.freedesktop.ScreenSaver was inhibited"
gone=$(now)
{ kill -KILL "$holder_pid"; wait "$holder_pid"; } 2>/dev/null || true
holder_pid=""
stop "$writer_pid"
writer_pid=""
wait_for_display
echo "started $(seconds_between "$gone" "$display_seen") s after the inhibiting client was killed"
end_display key

# --- ... or until a desktop daemon takes the name over ----------------------------------------
hold inhibit
inhibit_holder=$holder_pid inhibit_writer=$writer_pid
key
stays_off "$delay" || fail "the display started while org.freedesktop.ScreenSaver was inhibited"
hold take-screensaver
taken=$(now)
wait_for "sorvel-idle giving up the name" grep -q 'another program took over' "$work/idle.log"
wait_for_display
echo "started $(seconds_between "$taken" "$display_seen") s after another program took org.freedesktop.ScreenSaver over"
end_display key
release
# The inhibit went with the name: its client could not UnInhibit any more, so it just ends.
{ kill -KILL "$inhibit_holder"; wait "$inhibit_holder"; } 2>/dev/null || true
stop "$inhibit_writer"

# --- XScreenSaverSuspend keeps it off, until the client ends ----------------------------------
hold suspend
key
stays_off $((delay * 3)) || fail "the display started while XScreenSaverSuspend held"
echo "XScreenSaverSuspend kept it off for $((delay * 3)) s"
released=$(now)
release
wait_for_display
echo "started $(seconds_between "$released" "$display_seen") s after the suspending client ended"

# --- SIGTERM while the display runs -----------------------------------------------------------
running=$display_started
kill -TERM "$idle_pid"
status=0
wait "$idle_pid" || status=$?
idle_pid=""
[ "$status" -eq 0 ] || fail "sorvel-idle ended with status $status on SIGTERM, expected 0"
! kill -0 "$running" 2>/dev/null || fail "the display $running outlived sorvel-idle"
[ "$(saver_settings)" = "$settings_before" ] ||
    fail "the server's saver settings were not put back: $(saver_settings)"
echo "SIGTERM stopped the display and sorvel-idle with status 0; the saver settings are as before"
