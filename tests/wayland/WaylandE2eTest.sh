#!/usr/bin/env bash
# The program on a headless Wayland compositor, started as an idle launcher starts it: with
# WAYLAND_DISPLAY set, and DISPLAY too where the compositor runs Xwayland.
#
#   WaylandE2eTest.sh COMPOSITOR CASE PROGRAM
#
# COMPOSITOR: sway, kwin, gnome (two outputs each) or weston (one). CASE:
#   cover     every output shows one colour of the wheel, edge to edge; the pointer in the
#             middle of the first output is not drawn (where a screenshot can show the
#             pointer: gnome, weston); a window started 3 s after the program stays below it
#             and gets no key, where the compositor has the layer shell (sway, kwin); F10 and
#             Alt do not end the program, a plain key does, with exit status 0, and none of
#             them reaches the later window. Where there is no layer shell (gnome, weston) the
#             later window comes above and takes the keys, as nothing a client does can
#             prevent there: the test says so, closes the window, and then checks the keys.
#   phrase    the first phrase crosses the first output (its black glyphs show there and on the
#             mirror) and leaves every output one wheel colour again: only the changed
#             rectangles are copied into the buffers the compositor shows, so this holds only
#             if those copies are right and nothing of the phrase is left stale.
#   outputs   (sway) outputs added and taken away while the program runs: a new output is
#             covered with the wheel too, taking one away (a later one, then the first) leaves
#             the others covered and the program running; a key still ends it with 0.
#
# Ends with a line "RESULT COMPOSITOR: ..." for the README's table. The compositor and
# everything started under it are stopped at the end (tests/compositors/compositors.sh).
set -euo pipefail

compositor=$1
case_name=$2
program=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../compositors/compositors.sh
. "$here/../compositors/compositors.sh"

width=640
height=480
outputs=2
start_args=(--xwayland)
case $compositor in
weston) outputs=1; start_args=() ;;
sway | kwin | gnome) ;;
*) echo "no compositor $compositor" >&2; exit 2 ;;
esac
[ "$case_name" = outputs ] && outputs=1
layer_shell=0
case $compositor in sway | kwin) layer_shell=1 ;; esac

shot=""
# A screenshot of the whole layout into $shot.
take_shot() {
    shot=$comp_work/shot.ppm
    comp_screenshot "$shot" "$@"
}

# "R G B" when the rectangle X Y W H of the last screenshot is one colour of the wheel (one
# channel full, one empty); otherwise nothing, and a status of 1.
wheel_colour_of() {
    local colours
    colours=$(comp_colours "$shot" "$@")
    [ "$(wc -l <<<"$colours")" -eq 1 ] || return 1
    # shellcheck disable=SC2086 # COUNT R G B: four words
    set -- $colours
    local max=$2 min=$2 v
    for v in "$3" "$4"; do
        if ((v > max)); then max=$v; fi
        if ((v < min)); then min=$v; fi
    done
    if [ "$max" -ne 255 ] || [ "$min" -ne 0 ]; then return 1; fi
    echo "$2 $3 $4"
}

# True when each of the first N outputs (laid side by side, each width x height) shows one
# wheel colour, edge to edge; the picture is exactly as large as the N outputs.
covered_outputs=0
covers() {
    local n=$1 i size
    take_shot
    size=$(comp_picture_size "$shot")
    [ "$size" = "$((n * width)) $height" ] || return 1
    covered_outputs=0
    for ((i = 0; i < n; i++)); do
        wheel_colour_of $((i * width)) 0 "$width" "$height" >/dev/null || return 1
        covered_outputs=$((covered_outputs + 1))
    done
}

program_running() { kill -0 "$program_pid" 2>/dev/null; }
need_running() { program_running || comp_fail "the program ended: $*"; }

# Describes the last screenshot's colours, for a failure's message.
describe_shot() {
    echo "the screenshot's colours (count R G B): $(comp_colours "$shot" | head -n 4 | paste -sd, -)"
}

start_program() {
    comp_spawn program_pid program "$(comp_install "$program" sorvel)"
}

comp_start "$compositor" --outputs "$outputs" --size "${width}x${height}" "${start_args[@]}"
comp_dbus_install
echo "$compositor: $outputs output(s) of ${width}x${height}, WAYLAND_DISPLAY=$comp_wayland," \
    "DISPLAY=${comp_x11:-unset}"

# --- cover -----------------------------------------------------------------------------------
case_cover() {
    local hidden later_keys=none pointer=n/a
    start_program
    sleep 3 # the later window comes 3 s after the program, as a user's might
    comp_spawn window_pid window "$(comp_tool comp-window)"
    need_running "before the later window came"

    if ! comp_wait_for_quietly 60 covers "$outputs"; then
        comp_fail "the program did not cover the $outputs output(s) with a wheel colour within" \
            "60 s; $(describe_shot)"
    fi
    comp_wait_for "the later window being mapped" 30 grep -q '^mapped' "$comp_work/window.log"
    echo "every output covered with the wheel colour $(wheel_colour_of 0 0 "$width" "$height")"

    # The compositor restacks and hands the keyboard about in its own time: the checks below
    # wait for the state they expect rather than look once.
    if [ "$layer_shell" -eq 1 ]; then
        comp_wait_for "the later window under the program, every output covered" 30 \
            covers "$outputs"
        hidden=yes
        echo "the window started 3 s later stays under the program"
    elif comp_wait_for_quietly 10 later_window_shows; then
        hidden=no
        echo "NOTE: $compositor has no layer shell: the later window shows above the program"
        comp_key a
        if grep -q '^key ' "$comp_work/window.log"; then
            later_keys=yes
            echo "NOTE: the later window above it gets the keys"
        fi
        sleep 1
        need_running "by the key the later window took"
        kill "$window_pid"
        comp_wait_exit "$window_pid" 30
        comp_wait_for "every output covered again once the later window is closed" 30 \
            covers "$outputs"
        echo "once the later window is closed, every output is covered again"
        : >"$comp_work/window.log"
    else
        hidden=yes
    fi

    if [ "$compositor" = gnome ] || [ "$compositor" = weston ]; then
        # The pointer in the middle of the first output, over the program's surface.
        comp_pointer_to $((width / 2)) $((height / 2))
        if ! comp_wait_for_quietly 10 covered_with_cursor; then
            comp_fail "the pointer shows over the program; $(describe_shot)"
        fi
        pointer=hidden
        echo "the pointer over the program is not drawn"
    fi

    # F10, Alt and a plain key.
    local key
    for key in F10 Alt_L "Alt_L x"; do
        # shellcheck disable=SC2086 # a chord: several words
        comp_key $key
        sleep 1
        need_running "on $key, which does not end it"
    done
    comp_key a
    comp_wait_exit "$program_pid" 30
    [ "$comp_status" -eq 0 ] ||
        comp_fail "the program ended with status $comp_status on a key, expected 0"
    echo "F10, Alt and Alt+X left it running; a key ended it with status 0"
    if [ "$hidden" = yes ]; then
        if grep -q '^key ' "$comp_work/window.log"; then
            comp_fail "the later window got keys meant for the program:" \
                "$(grep '^key ' "$comp_work/window.log" | paste -sd, -)"
        fi
        echo "the later window got no key"
        later_keys=no
    fi
    echo "RESULT $compositor: outputs covered $covered_outputs of $outputs;" \
        "later window hidden: $hidden; later window got keys: $later_keys;" \
        "pointer: $pointer; a key ends it with 0"
}

later_window_shows() {
    take_shot
    comp_colours "$shot" | grep -q ' 128 128 128$'
}

covered_with_cursor() {
    take_shot --cursor
    wheel_colour_of 0 0 "$width" "$height" >/dev/null
}

# Like comp_wait_for, but gives back a status instead of failing.
comp_wait_for_quietly() {
    local seconds=$1 i
    shift
    for ((i = 0; i < seconds * 10; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# --- outputs ---------------------------------------------------------------------------------
case_outputs() {
    local added added2 first
    [ "$compositor" = sway ] || comp_fail "outputs come and go only on sway here"
    first=$(comp_output_names | head -n1)
    start_program
    comp_wait_for "the program covering its one output" 60 covers 1
    echo "one output covered"

    added=$(comp_add_output)
    comp_wait_for "an output added while it runs being covered too" 60 covers 2
    echo "an output added while it runs ($added) is covered too"
    added2=$(comp_add_output)
    comp_wait_for "a third output being covered" 60 covers 3
    echo "a third output ($added2) is covered"

    comp_remove_output "$added2"
    comp_wait_for "the two outputs left covered" 60 covers 2
    need_running "after an output was taken away"
    echo "after $added2 was taken away the program runs on and the two outputs left are covered"

    comp_remove_output "$first"
    comp_wait_for "the output left covered once the first is gone" 60 covers 1
    need_running "after the first output was taken away"
    echo "after the first output ($first) was taken away the one left is covered"

    comp_key a
    comp_wait_exit "$program_pid" 30
    [ "$comp_status" -eq 0 ] ||
        comp_fail "the program ended with status $comp_status on a key, expected 0"
    echo "a key ended it with status 0"
}

# --- phrase ----------------------------------------------------------------------------------
# The number of black pixels of output I (0-based) in the last screenshot.
black_pixels_of() {
    comp_colours "$shot" $(($1 * width)) 0 "$width" "$height" |
        awk '$2 == 0 && $3 == 0 && $4 == 0 { n = $1 } END { print n + 0 }'
}
phrase_shows() {
    local i
    take_shot
    for ((i = 0; i < outputs; i++)); do
        [ "$(black_pixels_of "$i")" -gt 100 ] || return 1
    done
}

case_phrase() {
    start_program
    comp_wait_for "the program covering the outputs" 60 covers "$outputs"
    comp_wait_for "the first phrase showing on every output" 60 phrase_shows
    echo "the first phrase shows on every output"
    comp_wait_for "every output one wheel colour again after the phrase" 60 covers "$outputs"
    echo "after the phrase every output is one wheel colour again"
    need_running "after the phrase"
    comp_key a
    comp_wait_exit "$program_pid" 30
    [ "$comp_status" -eq 0 ] ||
        comp_fail "the program ended with status $comp_status on a key, expected 0"
}

case $case_name in
cover) case_cover ;;
phrase) case_phrase ;;
outputs) case_outputs ;;
*) comp_fail "no case $case_name" ;;
esac
