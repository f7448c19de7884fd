#!/usr/bin/env bash
# sorvel-idle on a headless compositor, run as nobody in a namespace of its own
# (tests/compositors): with no input the display starts no sooner than the delay after the last
# key, a key ends it, it starts again after the next idle spell, an inhibitor on the session bus
# keeps it off until it is released, on sway and KWin so does a window's Wayland idle inhibitor,
# and SIGTERM stops a running display and ends sorvel-idle with status 0.
#
#   WaylandIdleTest.sh COMPOSITOR BUILD_DIR TEST_CLIENT
#
# COMPOSITOR and the idle source sorvel-idle must choose there, with the inhibitor held:
#   sway    Wayland ext_idle_notifier_v1       org.freedesktop.ScreenSaver Inhibit, served by
#           (sway 1.8 on; before, org_kde_kwin_idle) sorvel-idle (no one else owns the name)
#   kwin    Wayland ext_idle_notifier_v1       the same
#   gnome   GNOME org.gnome.Mutter.IdleMonitor an idle inhibitor of a stand-in
#                                              org.gnome.SessionManager (gnome-session itself
#                                              cannot run in the test)
# The figures it prints are the delays measured.
set -euo pipefail

compositor=$1
build=$2
client=$3
delay=3

case $compositor in
    sway)
        # sway offers ext_idle_notifier_v1 from 1.8 on (Debian 13), which sorvel-idle takes
        # first; sway 1.7 (Debian 12) has only KDE's protocol.
        version=$(sway --version | sed -n 's/^sway version \([0-9.]*\).*/\1/p')
        if [ "$(printf '%s\n' 1.8 "$version" | sort -V | head -n1)" = 1.8 ]; then
            source_name='Wayland ext_idle_notifier_v1'
        else
            source_name='Wayland org_kde_kwin_idle'
        fi
        inhibitor=inhibit ;;
    kwin) source_name='Wayland ext_idle_notifier_v1' inhibitor=inhibit ;;
    gnome) source_name='GNOME org.gnome.Mutter.IdleMonitor' inhibitor=session-manager ;;
    *) echo "FAIL: unknown compositor $compositor" >&2; exit 1 ;;
esac

here=$(dirname "$0")
# shellcheck source=../compositors/compositors.sh
. "$here/../compositors/compositors.sh"
# shellcheck source=lib.sh
. "$here/lib.sh"
fail() { comp_fail "$@"; }

comp_start "$compositor"
idle_program=$(comp_install "$build/sorvel-idle")
comp_install "$build/sorvel" >/dev/null
client=$(comp_install "$client")
key() { comp_key space; }
# The shortest start after a key that counts as the delay. KWin's idle timers are Qt's coarse
# timers, which may fire up to 5 % early: 3 s of idle time there can be 2.85 s.
least=$(awk -v d="$delay" 'BEGIN { printf "%.3f", d * 0.95 }')
if [ "$compositor" = sway ]; then
    # sway gives the focus to no one once a virtual keyboard has left the seat (as each
    # wtype's does when it ends): every key here comes from a wtype that stays.
    keys=0
    key() {
        local pid
        keys=$((keys + 1))
        comp_spawn pid "key-$keys" wtype -k space -s 3600000
        wait_for "wtype typing" test -e "/proc/$pid"
        sleep 0.2
    }
fi

idle_log=$comp_work/idle.log
comp_spawn idle_spawned idle env -u DISPLAY "$idle_program" "${delay}s"
# The process comp_spawn reports runs sorvel-idle as its child or is sorvel-idle itself.
find_idle() {
    if [ "$(cat "/proc/$idle_spawned/comm" 2>/dev/null)" = sorvel-idle ]; then
        idle_pid=$idle_spawned
    else
        idle_pid=$(pgrep -P "$idle_spawned" -x sorvel-idle || true)
    fi
    [ -n "$idle_pid" ]
}
wait_for "sorvel-idle running" find_idle
wait_for "sorvel-idle choosing its idle source" grep -qF "idle source: $source_name" \
    "$comp_work/idle.log"
echo "$compositor: idle source $source_name"

# --- It starts after the delay, and a key ends it ---------------------------------------------
t0=$(now)
key
wait_for_display
first=$(seconds_between "$t0" "$display_seen")
at_least "$first" "$least" || fail "the display started ${first} s after a key, before the delay"
echo "started ${first} s after the last key (delay ${delay} s)"
end_display key
echo "a key ended the display"

# --- Again after the next idle spell ----------------------------------------------------------
wait_for_display
again=$(seconds_between "$last_key" "$display_seen")
at_least "$again" "$least" || fail "the display started again ${again} s after a key"
echo "started again ${again} s after the key that ended it"
end_display key

# hold KIND: the test client holding KIND; its standard input stays open while a writer process
# lives (no descriptor of this shell holds it, so nothing started later inherits it).
# release: ends the writer, and the client lets go.
holds=0
hold() {
    holds=$((holds + 1))
    local fifo=$comp_work/hold-$holds
    mkfifo "$fifo"
    chmod 0666 "$fifo"
    comp_run "$client" "$1" <"$fifo" >"$comp_work/holder-$holds.out" \
        2>"$comp_work/holder-$holds.log" &
    holder_pid=$!
    comp_spawned+=("$holder_pid")
    sleep 3600 >"$fifo" &
    writer_pid=$!
    comp_spawned+=("$writer_pid")
    wait_for "the test client holding $1" grep -q ready "$comp_work/holder-$holds.out"
}
release() {
    released=$(now)
    kill "$writer_pid"
}

# --- An inhibitor on the bus keeps it off until it is released --------------------------------
wait_for "no display" no_display
hold "$inhibitor"
key
stays_off $((delay * 3)) || fail "the display started while the $inhibitor inhibitor was held"
echo "the $inhibitor inhibitor kept it off for $((delay * 3)) s"
release
if [ "$inhibitor" = inhibit ]; then
    wait "$holder_pid" || fail "the test client ended with status $?"
fi
wait_for_display
after=$(seconds_between "$released" "$display_seen")
at_least "$after" "$least" || fail "the display started ${after} s after the inhibitor was released"
echo "started ${after} s after the inhibitor was released"

# --- A Wayland idle inhibitor (a window with zwp_idle_inhibitor_v1) keeps it off -------------
# GNOME Shell 43's idle monitor does not look at Wayland idle inhibitors: there, players go
# through gnome-session, as above.
if [ "$compositor" != gnome ]; then
    end_display key
    wait_for "no display" no_display
    hold wayland-inhibit
    key
    stays_off $((delay * 3)) || fail "the display started while a Wayland idle inhibitor was held"
    echo "a Wayland idle inhibitor kept it off for $((delay * 3)) s"
    release
    wait "$holder_pid" || fail "the Wayland inhibitor client ended with status $?"
    wait_for_display
    echo "started $(seconds_between "$released" "$display_seen") s after the Wayland inhibitor went"
fi

# --- SIGTERM while the display runs -----------------------------------------------------------
running=$display_started
kill -TERM "$idle_pid"
idle_ended() { ! kill -0 "$idle_spawned" 2>/dev/null; }
wait_for "sorvel-idle ending on SIGTERM" idle_ended
status=0
wait "$idle_spawned" || status=$?
[ "$status" -eq 0 ] || fail "sorvel-idle ended with status $status on SIGTERM, expected 0"
! kill -0 "$running" 2>/dev/null || fail "the display $running outlived sorvel-idle"
echo "SIGTERM stopped the display and sorvel-idle with status 0"
