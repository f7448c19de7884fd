#!/usr/bin/env bash
# sorvel-idle's command line and its start-up failures:
#   - DELAY in seconds or with a unit is taken; anything else is a usage message and status 2;
#   - with no idle source (no Wayland compositor, no GNOME idle monitor on the session bus, no
#     X server, or an X server without MIT-SCREEN-SAVER) it says what it tried and exits 1;
#   - without a sorvel beside it, it says so and exits 1.
#
#   CommandLineTest.sh BUILD_DIR
set -euo pipefail

build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvel-idle-cli.XXXXXX")
xvfb_pid="" bus_pid=""
here=$(dirname "$0")
# shellcheck source=../../scripts/lib/stop.sh
. "$here/../../scripts/lib/stop.sh"
# shellcheck source=../../scripts/lib/fail.sh
. "$here/../../scripts/lib/fail.sh"
cleanup() {
    [ -n "$bus_pid" ] && stop "$bus_pid"
    [ -n "$xvfb_pid" ] && stop "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
fail() { fail_with_logs "$work" "$@"; }

# run EXPECTED_STATUS ARGS...: sorvel-idle with no idle source around it; its standard error in
# $work/out.log. Ten seconds is a limit for a program that hangs, not a measure of speed.
run() {
    local expected=$1 status=0
    shift
    env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work" DBUS_SESSION_BUS_ADDRESS=disabled: \
        ${extra_env:+$extra_env} timeout 10 "$program" "$@" >"$work/stdout.log" 2>"$work/out.log" ||
        status=$?
    [ "$status" -eq "$expected" ] ||
        fail "sorvel-idle $* ended with status $status, expected $expected"
}
program=$build/sorvel-idle
extra_env=""

# --- DELAY -----------------------------------------------------------------------------------
for delay in 1 300 90s 5m 1h 9h 32400 0300; do
    run 1 "$delay"
    grep -q 'no idle source' "$work/out.log" ||
        fail "sorvel-idle $delay did not reach the idle sources: $(cat "$work/out.log")"
done
run 1
echo "accepted: 1 300 90s 5m 1h 9h 32400 0300 and no DELAY"
for delay in 0 0s 0m "" s m 5x 5M 1.5m -5 +5 "5 m" " 5" 10h 32401 541m 99999999999999999999 5ms; do
    run 2 "$delay"
    grep -q '^usage: sorvel-idle \[DELAY\]' "$work/out.log" ||
        fail "sorvel-idle \"$delay\" gave no usage message: $(cat "$work/out.log")"
    grep -q 'no idle source' "$work/out.log" && fail "sorvel-idle \"$delay\" looked for idle sources"
done
run 2 5m 5m
grep -q '^usage:' "$work/out.log" || fail "two arguments gave no usage message"
run 0 --help
grep -q '^usage: sorvel-idle \[DELAY\]' "$work/stdout.log" || fail "--help printed no usage"
echo "refused with status 2 and the usage: 0 0s 0m '' s m 5x 5M 1.5m -5 +5 '5 m' ' 5' 10h 32401 541m, a 20-digit number, 5ms, two arguments"

# --- No idle source --------------------------------------------------------------------------
run 1 3s
for reason in 'Wayland: WAYLAND_DISPLAY is not set' 'GNOME: no session bus' \
              'X11: DISPLAY is not set'; do
    grep -qF "$reason" "$work/out.log" || fail "the message does not say \"$reason\": $(cat "$work/out.log")"
done
grep -q '^sorvel-idle: no idle source found' "$work/out.log" || fail "no first line saying why"

# A compositor socket that is not there, a session bus with no idle monitor, an X server
# without the extension.
Xvfb -displayfd 3 -extension MIT-SCREEN-SAVER -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
dbus-daemon --session --nofork --nosyslog --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
bus_pid=$!
for _ in $(seq 600); do
    grep -q . "$work/display" && grep -q . "$work/bus" && break
    sleep 0.1
done
grep -q . "$work/display" && grep -q . "$work/bus" || fail "Xvfb or dbus-daemon did not start"
status=0
env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work" WAYLAND_DISPLAY=no-such-compositor \
    DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus")" DISPLAY=":$(head -n1 "$work/display")" \
    timeout 10 "$program" 3s 2>"$work/out.log" || status=$?
[ "$status" -eq 1 ] || fail "with no idle source sorvel-idle ended with status $status, expected 1"
for reason in 'Wayland: cannot connect to the compositor at no-such-compositor' \
              'GNOME: no one owns org.gnome.Mutter.IdleMonitor on the session bus' \
              'X11: the X server has no MIT-SCREEN-SAVER extension'; do
    grep -qF "$reason" "$work/out.log" || fail "the message does not say \"$reason\": $(cat "$work/out.log")"
done
echo "no idle source: status 1, and the message names each source tried and why it failed"

# --- No sorvel beside it ---------------------------------------------------------------------
mkdir "$work/alone"
cp "$program" "$work/alone/sorvel-idle"
program=$work/alone/sorvel-idle
run 1 3s
grep -qF "cannot find the display program $work/alone/sorvel" "$work/out.log" ||
    fail "without a sorvel beside it: $(cat "$work/out.log")"
echo "without a sorvel beside it: status 1 and the message"
