# Sourced by the launcher's end-to-end tests.
#
#   now                          seconds since the epoch, with nanoseconds
#   seconds_between T0 T1        T1 - T0, to the millisecond
#   at_least A B                 true iff A >= B (decimal numbers)
#   wait_for WHAT COMMAND...     runs COMMAND every 0.1 s until it succeeds; fails the test
#                                after 60 s, a limit for a broken set-up, not a measure of speed
#   display_pid                  the display sorvel-idle ($idle_pid) runs now, or nothing
#   wait_for_display             waits for a display to run; sets display_seen (its time) and
#                                display_started (its pid); fails at once when sorvel-idle's
#                                log ($idle_log) says a display failed
#   end_display KEYCOMMAND...    sends a key with KEYCOMMAND every second until the display
#                                ends; sets last_key (the time just before the key that ended it)
#   stays_off SECONDS            true iff no display starts within SECONDS
#
# Needs $idle_pid, $idle_log and a fail function.

now() { date +%s.%N; }
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }

wait_for() {
    local what=$1
    shift
    for _ in $(seq 600); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$what: not within 60 s"
}

display_pid() { pgrep -P "$idle_pid" -x sorvel || true; }
has_display() { [ -n "$(display_pid)" ]; }
no_display() { [ -z "$(display_pid)" ]; }

# True when a display runs; fails the test at once when sorvel-idle reports that one failed.
display_or_failure() {
    has_display && return 0
    local failed
    failed=$(grep -E 'ended with exit status|was ended by signal|cannot start' "$idle_log" || true)
    [ -z "$failed" ] || fail "the display failed: $failed"
    return 1
}

wait_for_display() {
    wait_for "the display starting" display_or_failure
    display_seen=$(now)
    display_started=$(display_pid)
}

end_display() {
    local pid
    pid=$(display_pid)
    [ -n "$pid" ] || fail "end_display: no display runs"
    for _ in $(seq 60); do
        last_key=$(now)
        "$@" || fail "could not send a key with $*"
        for _ in $(seq 10); do
            kill -0 "$pid" 2>/dev/null || return 0
            sleep 0.1
        done
    done
    fail "the display did not end on a key within 60 s"
}

stays_off() {
    local end
    end=$(awk -v t="$(now)" -v s="$1" 'BEGIN { printf "%.3f", t + s }')
    while ! at_least "$(now)" "$end"; do
        has_display && return 1
        sleep 0.1
    done
    return 0
}
