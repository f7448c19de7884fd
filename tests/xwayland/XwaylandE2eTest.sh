#!/usr/bin/env bash
# The program's X11 display on the Xwayland of a headless Wayland compositor: started with
# WAYLAND_DISPLAY unset and DISPLAY pointing at the compositor's Xwayland, as a user who wants
# X11 in a Wayland session starts it (`env -u WAYLAND_DISPLAY sorvel`).
#
#   XwaylandE2eTest.sh COMPOSITOR CASE PROGRAM
#
# COMPOSITOR: sway or kwin, two outputs of 640x480 each. CASE:
#   keys    three runs one after the other; in each the program's windows are on the X
#           server (it is the X11 display that runs, not the Wayland one), both outputs show
#           one colour of the wheel edge to edge, and the first key sent through the
#           compositor ends it with status 0.
#   later   a plain Wayland window is started 3 s after the program: every output stays
#           covered, and the key that ends the program (status 0) reaches nothing else: the
#           later window gets no key at all. On sway this is a known limit of every X client
#           there, and the case checks the limit exactly: every output stays covered, the key
#           goes to the later window and the program runs on, and SIGTERM then ends it with
#           status 0. The day the program gets the key instead, the case fails, saying so.
#   laterx  the same with an X11 terminal (xterm, through the same Xwayland, managed by the
#           compositor's X window manager) as the later window: nothing typed reaches it.
#
# The compositor, its Xwayland and everything started under them run as nobody in a private
# mount and network namespace and are stopped at the end (tests/compositors/compositors.sh).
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
runs=3
case $compositor in sway | kwin) ;; *) echo "no compositor $compositor" >&2; exit 2 ;; esac
case $case_name in keys | later | laterx) ;; *) echo "no case $case_name" >&2; exit 2 ;; esac

shot=""
take_shot() {
    shot=$comp_work/shot.ppm
    comp_screenshot "$shot"
}

# True when the rectangle X Y W H of the last screenshot is one colour of the wheel: one
# channel full, one empty.
is_wheel_colour() {
    local colours max min v
    colours=$(comp_colours "$shot" "$@")
    [ "$(wc -l <<<"$colours")" -eq 1 ] || return 1
    # shellcheck disable=SC2086 # COUNT R G B: four words
    set -- $colours
    max=$2
    min=$2
    for v in "$3" "$4"; do
        if ((v > max)); then max=$v; fi
        if ((v < min)); then min=$v; fi
    done
    [ "$max" -eq 255 ] && [ "$min" -eq 0 ]
}

# True when the screenshot is exactly the outputs side by side and each shows one wheel colour.
covers() {
    local i
    take_shot
    [ "$(comp_picture_size "$shot")" = "$((outputs * width)) $height" ] || return 1
    for ((i = 0; i < outputs; i++)); do
        is_wheel_colour $((i * width)) 0 "$width" "$height" || return 1
    done
}

describe_shot() {
    local size
    size=$(comp_picture_size "$shot")
    echo "the screenshot (${size/ /x}) has the colours (count R G B):" \
        "$(comp_colours "$shot" | head -n 4 | paste -sd, -);" \
        "$(comp_odd_box "$shot" 0 0 "${size% *}" "${size#* }")"
}

# True when the program's windows (WM_CLASS "sorvel") are on the X server, one per output.
on_x_server() {
    [ "$(comp_run timeout 20 xwininfo -root -tree 2>/dev/null | grep -c '("sorvel" "Sorvel")')" -ge "$outputs" ]
}

program_pid=""
program_running() { kill -0 "$program_pid" 2>/dev/null; }

start_program() {
    comp_spawn program_pid "program-$1" env -u WAYLAND_DISPLAY "$sorvel"
    if ! comp_within 60 on_x_server; then
        program_running || comp_fail "run $1: the program ended at its start"
        comp_fail "run $1: the program's windows are not on the X server $comp_x11 within 60 s" \
            "(is it on Wayland after all?)"
    fi
    echo "run $1: the program's windows are on the X server"
}

wait_covered() {
    if ! comp_within 60 covers; then
        comp_fail "$1: the program did not cover the $outputs outputs with a wheel colour" \
            "within 60 s; $(describe_shot)"
    fi
}

# The keys the later Wayland window logged: whether it got any, and which, on one line.
later_window_got_a_key() { [ -f "$comp_work/window.log" ] && grep -q '^key ' "$comp_work/window.log"; }
later_window_keys() { grep '^key ' "$comp_work/window.log" | paste -sd, -; }

# Where a key the program did not get went, for a failure's message: the later window or
# terminal, when one runs and got it.
where_keys_went() {
    if later_window_got_a_key; then
        echo "; the later window got it ($(later_window_keys))"
    elif [ -n "${terminal_pid:-}" ] && [ -n "$(terminal_typed 2>/dev/null | tr -d ' \n')" ]; then
        echo "; the later terminal got it"
    fi
}

# One key; the program must end on it, with status 0. A key that leaves it running is a key
# lost: no second key is sent.
end_with_one_key() {
    local i
    comp_key a
    for ((i = 0; i < 300; i++)); do
        program_running || break
        sleep 0.1
    done
    program_running && comp_fail "$1: the program still runs 30 s after its first key$(where_keys_went)"
    comp_wait_exit "$program_pid" 5
    [ "$comp_status" -eq 0 ] || comp_fail "$1: the program ended with status $comp_status on a key, expected 0"
}

comp_start "$compositor" --outputs "$outputs" --size "${width}x${height}" --xwayland
[ -n "$comp_x11" ] || comp_fail "$compositor started no Xwayland"
# Without WAYLAND_DISPLAY the program would still find a compositor at wayland-0.
[ "$comp_wayland" != wayland-0 ] ||
    comp_fail "$compositor took wayland-0, which the program finds without WAYLAND_DISPLAY"
sorvel=$(comp_install "$program" sorvel)
echo "$compositor: $outputs outputs of ${width}x${height}, Xwayland on DISPLAY=$comp_x11"

case_keys() {
    local run
    for ((run = 1; run <= runs; run++)); do
        start_program "$run"
        wait_covered "run $run"
        end_with_one_key "run $run"
        echo "run $run: the X11 display covered both outputs and ended on its first key with 0"
    done
}

case_later() {
    start_program 1
    sleep 3 # the later window comes 3 s after the program, as a user's terminal might
    comp_spawn window_pid window "$(comp_tool comp-window)"
    comp_wait_for "the later window being mapped" 30 grep -q '^mapped' "$comp_work/window.log"
    program_running || comp_fail "the program ended when the later window came"
    # The compositor hands the keyboard about in its own time: wait for the state expected.
    wait_covered "with the later window mapped"
    echo "both outputs covered with the later window mapped"
    if [ "$compositor" = sway ]; then
        later_window_takes_the_key
        return
    fi
    end_with_one_key "with the later window mapped"
    if later_window_got_a_key; then
        comp_fail "the later window got keys meant for the program:" \
            "$(later_window_keys)"
    fi
    echo "the key ended the program with 0 and the later window got no key"
}

# sway's Xwayland: a Wayland window mapped later takes the keyboard from every X client, with
# no FocusOut to say so (sway only marks a window that asks to be activated as urgent). In a
# Wayland session the program runs on Wayland, where this does not apply.
later_window_takes_the_key() {
    comp_key a
    if ! comp_within 30 later_window_got_a_key; then
        program_running || comp_fail "the known limit is lifted: the key ended the program" \
            "and the later window got none; expect that on sway too"
        comp_fail "the key went nowhere: the program runs on and the later window got no key"
    fi
    program_running || comp_fail "the later window got the key and the program ended too"
    echo "known limit: the later window got the key ($(later_window_keys)) and the program runs on"
    wait_covered "after the key went to the later window"
    kill -TERM "$program_pid"
    comp_wait_exit "$program_pid" 10 "the program ending on SIGTERM"
    [ "$comp_status" -eq 0 ] || comp_fail "the program ended with status $comp_status on SIGTERM, expected 0"
    echo "both outputs stayed covered, and SIGTERM ended the program with 0"
}

# The terminal writes every byte it is typed to a file of the compositor's user.
terminal_typed() { comp_run cat "$comp_runtime/typed"; }
terminal_ready() { comp_run test -e "$comp_runtime/typed"; }

case_laterx() {
    start_program 1
    sleep 3 # the later terminal comes 3 s after the program
    comp_spawn terminal_pid terminal xterm -geometry 80x24+0+0 -e sh -c \
        'stty raw -echo && exec cat >"$1"' sh "$comp_runtime/typed"
    comp_wait_for "the later terminal running" 30 terminal_ready
    program_running || comp_fail "the program ended when the later terminal came"
    wait_covered "with the later terminal mapped"
    echo "both outputs covered with the later terminal mapped"
    end_with_one_key "with the later terminal mapped"
    # cat writes each byte as it reads it; the terminal is ended before the file is read.
    kill "$terminal_pid" 2>/dev/null || true
    comp_wait_exit "$terminal_pid" 30
    if [ -n "$(terminal_typed | tr -d ' \n')" ]; then
        comp_fail "the later terminal got keys meant for the program: $(terminal_typed | paste -sd' ')"
    fi
    echo "the key ended the program with 0 and the later terminal got no key"
}

"case_$case_name"
