#!/usr/bin/env bash
# The program on a headless Wayland compositor, started as an idle launcher starts it: with
# WAYLAND_DISPLAY set, and DISPLAY too where the compositor runs Xwayland.
#
#   WaylandE2eTest.sh COMPOSITOR CASE PROGRAM
#
# COMPOSITOR: sway, kwin, gnome (two outputs each) or weston (one). CASE:
#   cover     every output shows one colour of the wheel, edge to edge; the pointer in the
#             middle of the first output is not drawn (where there is a pointer: kwin,
#             gnome, weston); F10, Alt and Alt+X do not end the program. A window
#             started 3 s after the program then stays below it, loses the keyboard to it and
#             gets no key where the compositor has the layer shell (sway, kwin), and a plain
#             key ends the program with exit status 0. Where there is no layer shell (gnome,
#             weston) the later window comes above and takes the keys, as nothing a client
#             does can prevent there: the test says so, closes the window, and checks that
#             the outputs are covered again and that a key ends the program with 0 (after a
#             click on it where the compositor then gives the keyboard to no one: weston).
#   phrase    the first phrase crosses the first output (its black glyphs show there and on the
#             mirror) and leaves every output one wheel colour again: only the changed
#             rectangles are copied into the buffers the compositor shows, so this holds only
#             if those copies are right and nothing of the phrase is left stale.
#   outputs   outputs coming and going while the program runs. sway: outputs added are
#             covered with the wheel too (sway 1.7 cannot take a headless output away: it fails
#             to disable one, "Failed to commit output", and has no unplug). kwin: the second
#             output turned off leaves the first covered and the program running, turned on
#             again it is covered again, and with the first (the program's main output) off
#             the second is covered. A key still ends it with 0.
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
if [ "$case_name" = outputs ] && [ "$compositor" = sway ]; then outputs=1; fi
if [ "$(id -u)" -ne 0 ] && [ "${#start_args[@]}" -gt 0 ]; then
    # Xwayland's display number is kept private only in a namespace of root's making.
    echo "NOTE: not root: no Xwayland, so DISPLAY is not set for the program"
    start_args=()
fi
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

# Describes the last screenshot, for a failure's message: its size, and in each output's
# place its main colours and where the pixels of other colours than the first lie.
describe_shot() {
    local size i
    size=$(comp_picture_size "$shot")
    echo "the screenshot is ${size/ /x}"
    for ((i = 0; i < ${size%% *} / width; i++)); do
        echo "  at $((i * width)),0 (count R G B): $(comp_colours "$shot" $((i * width)) 0 \
            "$width" "$height" | head -n 4 | paste -sd, -);" \
            "$(comp_odd_box "$shot" $((i * width)) 0 "$width" "$height")"
    done
}

# Waits until the first N outputs are covered; fails with WHAT and what the screen shows.
wait_covered() {
    local n=$1
    shift
    comp_within 60 covers "$n" || comp_fail "$* within 60 s: $(describe_shot)"
}

start_program() {
    comp_spawn program_pid program "$(comp_install "$program" sorvel)"
}

comp_start "$compositor" --outputs "$outputs" --size "${width}x${height}" "${start_args[@]}"
comp_dbus_install
echo "$compositor: $outputs output(s) of ${width}x${height}, WAYLAND_DISPLAY=$comp_wayland," \
    "DISPLAY=${comp_x11:-unset}"

# --- cover -----------------------------------------------------------------------------------
# Sends KEY (a plain key) and waits until the program ends; true when it ended with 0. With
# TRIES, the key is sent again every 5 s while the program runs, TRIES times at most; keys_sent
# says how many went.
keys_sent=0
key_ends_it() {
    local key=$1 tries=${2:-1}
    for ((keys_sent = 1; keys_sent < tries; keys_sent++)); do
        comp_key "$key"
        if comp_within 5 comp_gone "$program_pid"; then break; fi
    done
    if ((keys_sent == tries)); then comp_key "$key"; fi
    comp_wait_exit "$program_pid" 30 "the program ending on the key $key, sent $keys_sent times"
    [ "$comp_status" -eq 0 ] ||
        comp_fail "the program ended with status $comp_status on a key, expected 0"
}

# F10, Alt and Alt+X do not end it.
system_keys_leave_it() {
    local key
    for key in F10 Alt_L "Alt_L x"; do
        # shellcheck disable=SC2086 # a chord: several words
        comp_key $key
        sleep 1
        need_running "on $key, which does not end it"
    done
    echo "F10, Alt and Alt+X leave it running"
}

case_cover() {
    local hidden later_keys=none pointer=n/a keyboard_back=n/a started
    start_program
    started=$SECONDS
    wait_covered "$outputs" "the program covering the $outputs output(s) with a wheel colour"
    echo "every output covered with the wheel colour $(wheel_colour_of 0 0 "$width" "$height")"
    if [ "$compositor" != sway ]; then
        # The pointer in the middle of the first output, over the program's surface.
        comp_pointer_to $((width / 2)) $((height / 2))
        if ! comp_within 10 covered_with_cursor; then
            comp_fail "the pointer shows over the program; $(describe_shot)"
        fi
        pointer=hidden
        echo "the pointer over the program is not drawn"
    fi
    system_keys_leave_it

    # The later window comes 3 s after the program, as a user's might.
    while ((SECONDS - started < 3)); do sleep 0.1; done
    comp_spawn window_pid window "$(comp_tool comp-window)"
    comp_wait_for "the later window being mapped" 30 grep -q '^mapped' "$comp_work/window.log"
    need_running "when the later window came"

    # The compositor restacks and hands the keyboard about in its own time: the checks below
    # wait for the state they expect rather than look once.
    if [ "$layer_shell" -eq 1 ]; then
        wait_covered "$outputs" "the later window under the program, every output covered"
        hidden=yes
        echo "the window started 3 s later stays under the program"
        # KWin hands a new window the keyboard, and the program takes it back a moment later.
        comp_wait_for "the keyboard leaving the later window" 30 later_window_has_no_keyboard
        key_ends_it a
        if grep -q '^key ' "$comp_work/window.log"; then
            comp_fail "the later window got keys meant for the program:" \
                "$(grep '^key ' "$comp_work/window.log" | paste -sd, -)"
        fi
        later_keys=no
        echo "a key ended it with status 0; the later window got no key"
    else
        hidden=yes
        if comp_within 10 later_window_shows; then hidden=no; fi
        if [ "$hidden" = no ]; then
            echo "NOTE: $compositor has no layer shell: the later window shows above the program"
        else
            echo "the later window stays under the program"
        fi
        comp_key a
        sleep 1
        if grep -q '^key ' "$comp_work/window.log"; then
            later_keys=yes
            echo "NOTE: $compositor has no layer shell: the later window gets the keys"
            need_running "by the key the later window took"
        fi
        if [ "$later_keys" = yes ]; then
            kill "$window_pid"
            comp_wait_exit "$window_pid" 30 "the later window closing"
            wait_covered "$outputs" "every output covered again once the later window is closed"
            echo "once the later window is closed, every output is covered again"
            comp_key a
            keyboard_back=yes
            if ! comp_within 10 program_ended; then
                keyboard_back=no
                echo "NOTE: $compositor gives the keyboard back to no one when the later window" \
                    "closes; a click on the program gives it"
                comp_click $((width / 2)) $((height / 2))
                comp_key a
            fi
        fi
        comp_wait_exit "$program_pid" 30 "the program ending on a key"
        [ "$comp_status" -eq 0 ] ||
            comp_fail "the program ended with status $comp_status on a key, expected 0"
        echo "a key ended it with status 0"
    fi
    echo "RESULT $compositor: outputs covered $covered_outputs of $outputs;" \
        "later window hidden: $hidden; later window got keys: $later_keys;" \
        "keyboard back once it closed: $keyboard_back; pointer: $pointer; a key ends it with 0"
}

program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

later_window_has_no_keyboard() {
    [ "$(grep -E '^keyboard-(enter|leave)' "$comp_work/window.log" | tail -n1)" != keyboard-enter ]
}

later_window_shows() {
    take_shot
    comp_colours "$shot" | grep -q ' 128 128 128$'
}

covered_with_cursor() {
    take_shot --cursor
    wheel_colour_of 0 0 "$width" "$height" >/dev/null
}

# --- outputs ---------------------------------------------------------------------------------
case_outputs() {
    case $compositor in
    sway) outputs_on_sway ;;
    kwin) outputs_on_kwin ;;
    *) comp_fail "outputs come and go while a program runs only on sway and kwin here" ;;
    esac
    # KWin 5.27 now and then drops the first key of its fake input after an output was turned
    # off: the program holds the keyboard focus (WAYLAND_DEBUG shows the enter) and no key
    # event reaches it; the next key does. So there the key is sent again.
    local tries=1
    if [ "$compositor" = kwin ]; then tries=6; fi
    key_ends_it a "$tries"
    echo "a key ended it with status 0 (keys sent: $keys_sent)"
}

outputs_on_sway() {
    local added added2
    start_program
    wait_covered 1 "the program covering its one output"
    echo "one output covered"
    added=$(comp_add_output)
    wait_covered 2 "an output added while it runs being covered too"
    echo "an output added while it runs ($added) is covered too"
    added2=$(comp_add_output)
    wait_covered 3 "a third output being covered"
    echo "a third output ($added2) is covered"
}

outputs_on_kwin() {
    local first second
    first=$(comp_output_names | sed -n 1p)
    second=$(comp_output_names | sed -n 2p)
    start_program
    wait_covered 2 "the program covering both outputs"
    echo "both outputs covered"
    comp_remove_output "$second"
    wait_covered 1 "the first output covered once the second is off"
    need_running "after $second was turned off"
    echo "$second turned off: the program runs on, $first is covered"
    comp_add_output >/dev/null
    wait_covered 2 "both outputs covered once the second is on again"
    echo "$second on again: both outputs covered"
    comp_remove_output "$first"
    wait_covered 1 "the second output covered once the first is off"
    need_running "after the first output ($first) was turned off"
    echo "the first output ($first) turned off: the program runs on, $second is covered"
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
    wait_covered "$outputs" "the program covering the outputs"
    comp_wait_for "the first phrase showing on every output" 60 phrase_shows
    echo "the first phrase shows on every output"
    wait_covered "$outputs" "every output one wheel colour again after the phrase"
    # The colours cycle for some 20 s now, one step every 200 ms: every picture of them is
    # one colour edge to edge, not only the first (stale rows come and go with the steps).
    local i
    for ((i = 1; i <= 5; i++)); do
        covers "$outputs" ||
            comp_fail "picture $i after the phrase is not one wheel colour on every output:" \
                "$(describe_shot)"
    done
    echo "after the phrase every output is one wheel colour again, in six pictures in a row"
    need_running "after the phrase"
    comp_key a
    comp_wait_exit "$program_pid" 30 "the program ending on a key"
    [ "$comp_status" -eq 0 ] ||
        comp_fail "the program ended with status $comp_status on a key, expected 0"
}

case $case_name in
cover) case_cover ;;
phrase) case_phrase ;;
outputs) case_outputs ;;
*) comp_fail "no case $case_name" ;;
esac
