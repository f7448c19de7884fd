#!/usr/bin/env bash
# The X11 display's processor time on the Xwayland of sway or KWin beside the same build on a
# private Xvfb, measured side by side in one run, both at 1920x1080 with one output. A measurement,
# not a test: it prints figures and fails only when something could not be started.
#
#   scripts/measure-xwayland.sh [program] [sway | kwin]   (sway unless told)
#
# Four rounds, each starting the program (or the floor client) on both servers at once:
#   1. the first phrase crossing (seconds 6 to 9 after the start) and the colours cycling
#      (seconds 13 to 23; the next phrase starts after 30 s); then, from second 24 to 29,
#      the system calls of both programs counted with strace -c (after the processor time
#      is taken, as strace slows what it watches).
#   2, 3. a later window 3 s after the start, as a terminal a user opens: on the compositor a plain
#      Wayland window (round 2), then an xterm through Xwayland (round 3), on Xvfb an xterm;
#      the colours cycling with it mapped (seconds 13 to 23), the focus events the program
#      got counted by xev on its main window.
#   4. the colour floor (bench's sorvel_ref_fill: a full-screen override-redirect window filled
#      five times a second with XFillRectangle, the least any program can do for the colours)
#      on both servers at once, seconds 2 to 12: what the X servers alone take to show the
#      colours cycling.
# For each: the share of one core of the program and of its X server (Xwayland, Xvfb), their
# sum, and the ratio Xwayland / Xvfb of the sums (the goal is at most 1.5). The compositor's own share
# is shown beside. Processor time is the sum over a process's threads of
# /proc/PID/task/*/schedstat (nanoseconds).
#
# The compositor runs as nobody in a private namespace with its Xwayland (tests/compositors/
# compositors.sh); the program is started there with WAYLAND_DISPLAY unset. The later
# Wayland window is the tests' comp-window, found in SORVEL_COMPOSITOR_TOOLS (default
# build/tests/compositors).
set -euo pipefail
cd "$(dirname "$0")/.."

program="${1:-build/sorvel}"
compositor="${2:-sway}"
case $compositor in
  sway) compositor_command=sway compositor_process=sway ;;
  kwin) compositor_command=kwin_wayland compositor_process=kwin_wayland ;;
  *) echo "no compositor $compositor (sway or kwin)" >&2; exit 2 ;;
esac
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 2; }
floor="$(dirname "$program")/bench/sorvel_ref_fill"
[ -x "$floor" ] || { echo "no colour floor client at $floor (build with SORVEL_BENCH on)" >&2; exit 2; }
for tool in "$compositor_command" Xvfb Xwayland strace xev xterm xwininfo; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh test)" >&2; exit 2; }
done
[ "$(id -u)" -eq 0 ] || { echo "run it as root: the compositor's Xwayland needs a private namespace" >&2; exit 2; }
export SORVEL_COMPOSITOR_TOOLS="${SORVEL_COMPOSITOR_TOOLS:-$PWD/build/tests/compositors}"
width=1920
height=1080

# shellcheck source=../tests/compositors/compositors.sh
. tests/compositors/compositors.sh
# shellcheck source=lib/stop.sh
. scripts/lib/stop.sh

comp_start "$compositor" --outputs 1 --size "${width}x${height}" --xwayland
[ "$comp_wayland" != wayland-0 ] ||
  comp_fail "$compositor took wayland-0: the program would find it without WAYLAND_DISPLAY"
xvfb_work=$comp_work/xvfb
mkdir -p "$xvfb_work"
# shellcheck source=lib/xvfb.sh
. scripts/lib/xvfb.sh
xvfb_start "${width}x${height}x24"
comp_at_exit xvfb_stop
sorvel=$(comp_install "$program" sorvel)
floor_copy=$(comp_install "$floor" sorvel_ref_fill)

# The namespace's process called NAME.
namespace_pid() {
  local pid
  for pid in $(comp_namespace_pids); do
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$1" ]; then echo "$pid"; return 0; fi
  done
  return 1
}
compositor_pid=$(namespace_pid "$compositor_process") || comp_fail "$compositor is not running"

cpu_ns() { cat "/proc/$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%.0f\n", sum }'; }

# The program's main window on an X server: the largest of its windows.
main_window() { # display-runner...
  "$@" xwininfo -root -tree 2>/dev/null | awk '/\("sorvel" "Sorvel"\)/ { print $1; exit }'
}
on_xvfb() { env -i PATH=/usr/bin:/bin DISPLAY="$xvfb_display" "$@"; }

x_pid=""
w_pid=""
declare -A at
# Starts both programs; the start time in start_ns.
start_both() {
  env -i PATH=/usr/bin:/bin DISPLAY="$xvfb_display" "$comp_work/bin/sorvel" \
    >"$comp_work/xvfb-program-$1.log" 2>&1 &
  x_pid=$!
  comp_spawn w_pid "xwayland-program-$1" env -u WAYLAND_DISPLAY "$sorvel"
  start_ns=$(date +%s%N)
  # sway starts its Xwayland when the first X client comes, KWin at its own start.
  comp_wait_for "$compositor's Xwayland" 30 find_xwayland
}
find_xwayland() { xwayland_pid=$(namespace_pid Xwayland); }
# Sleeps until SECOND seconds after start_ns, then reads every process's time into at[].
sample_at() {
  local second=$1 target now which pid
  target=$((start_ns + second * 1000000000))
  now=$(date +%s%N)
  ((target > now)) && sleep "$(awk -v d=$((target - now)) 'BEGIN { printf "%.3f", d / 1e9 }')"
  for which in x_pid w_pid xvfb_pid xwayland_pid compositor_pid; do
    pid=${!which}
    kill -0 "$pid" 2>/dev/null || comp_fail "${which%_pid} ended during the measurement"
    at[$which,$second]=$(cpu_ns "$pid")
  done
}
share() { # which from to: share of one core, per cent
  awk -v d=$((at[$1,$3] - at[$1,$2])) -v s=$(($3 - $2)) 'BEGIN { printf "%.2f", 100 * d / 1e9 / s }'
}
rows=()
row() { # label from to
  local xp xs wp ws sw
  xp=$(share x_pid "$2" "$3"); xs=$(share xvfb_pid "$2" "$3")
  wp=$(share w_pid "$2" "$3"); ws=$(share xwayland_pid "$2" "$3"); sw=$(share compositor_pid "$2" "$3")
  rows+=("$(awk -v l="$1" -v xp="$xp" -v xs="$xs" -v wp="$wp" -v ws="$ws" -v sw="$sw" 'BEGIN {
    x = xp + xs; w = wp + ws
    printf "| %s | %.2f + %.2f = %.2f | %.2f + %.2f = %.2f | %s | %.2f |", l, xp, xs, x, wp, ws, w,
           (x > 0 ? sprintf("%.2fx", w / x) : "n/a"), sw }')")
}
stop_both() {
  stop "$x_pid"
  stop "$w_pid"
}
# strace -c of PID for SECONDS, into FILE.
trace_calls() { # pid seconds file
  timeout -s INT "$2" strace -c -f -p "$1" -o "$3" >/dev/null 2>&1 || true
}
# From such a file: calls per second, and the three most frequent calls with their counts.
calls_of() { # file seconds
  awk -v s="$2" '
    $NF == "total" { total = $4 }
    $1 ~ /^[0-9.]+$/ && $NF != "total" && n < 3 { top = top (n++ ? ", " : "") $NF " " $4 }
    END { printf "%.1f/s (%s)", total / s, top }' "$1"
}

echo "sorvel at ${width}x${height}: Xvfb $xvfb_display beside $compositor's Xwayland $comp_x11 (WAYLAND_DISPLAY unset)"

# --- Round 1: a phrase, the colours, the system calls -----------------------------------------
start_both 1
for s in 6 9 13 23; do sample_at "$s"; done
row "first phrase crossing (s 6-9)" 6 9
row "colours cycling (s 13-23)" 13 23
sample_at 24
trace_calls "$x_pid" 5 "$comp_work/strace-xvfb.txt" &
trace_pid=$!
trace_calls "$w_pid" 5 "$comp_work/strace-xwayland.txt"
wait "$trace_pid" || true
calls_x=$(calls_of "$comp_work/strace-xvfb.txt" 5)
calls_w=$(calls_of "$comp_work/strace-xwayland.txt" 5)
stop_both

# --- Round 2: a later window --------------------------------------------------------------
# later_round N KIND: the program on both servers, and 3 s later an xterm on Xvfb and, on
# the compositor, a plain Wayland window (KIND wayland) or an xterm through Xwayland (KIND x11).
declare -A focus
later_round() {
  local n=$1 kind=$2 later_pid xterm_pid x_main w_main xev_x xev_w
  start_both "$n"
  sleep 3
  if [ "$kind" = wayland ]; then
    comp_spawn later_pid "later-$n" "$(comp_tool comp-window)"
  else
    comp_spawn later_pid "later-$n" xterm -geometry 80x24+0+0
  fi
  env -i PATH=/usr/bin:/bin DISPLAY="$xvfb_display" xterm -geometry 80x24+0+0 \
    >"$comp_work/xterm-$n.log" 2>&1 &
  xterm_pid=$!
  # The focus events of the program's main window, from second 5 on.
  sleep 2
  x_main=$(main_window on_xvfb)
  w_main=$(main_window comp_run)
  [ -n "$x_main" ] && [ -n "$w_main" ] || comp_fail "the program's windows are not on both servers"
  env -i PATH=/usr/bin:/bin DISPLAY="$xvfb_display" stdbuf -oL xev -id "$x_main" -event focus \
    >"$comp_work/xev-xvfb-$n.txt" 2>&1 &
  xev_x=$!
  comp_spawn xev_w "xev-xwayland-$n" stdbuf -oL xev -id "$w_main" -event focus
  for s in 13 23; do sample_at "$s"; done
  row "colours, later $kind window mapped (s 13-23)" 13 23
  stop "$xev_x"
  stop "$xev_w"
  focus[$kind]="Xvfb $(grep -c '^Focus' "$comp_work/xev-xvfb-$n.txt" || true)"
  focus[$kind]+=", Xwayland $(grep -c '^Focus' "$comp_work/xev-xwayland-$n.log" || true)"
  if [ -n "${SORVEL_MEASURE_KEEP:-}" ]; then
    cp "$comp_work"/xev-* "$comp_work"/strace-* "$SORVEL_MEASURE_KEEP"/
  fi
  stop_both
  stop "$xterm_pid"
  stop "$later_pid"
}
later_round 2 wayland
later_round 3 x11

# --- Round 4: the colour floor -------------------------------------------------------------
env -i PATH=/usr/bin:/bin "$floor_copy" "$xvfb_display" 14 >"$comp_work/floor-xvfb.log" 2>&1 &
x_pid=$!
comp_spawn w_pid floor-xwayland "$floor_copy" "$comp_x11" 14
start_ns=$(date +%s%N)
comp_wait_for "$compositor's Xwayland" 30 find_xwayland
for s in 2 12; do sample_at "$s"; done
row "colour floor client (s 2-12)" 2 12
comp_wait_exit "$w_pid" 30
wait "$x_pid" || true

echo
echo "Share of one core, per cent (program + X server = sum); ratio of the sums, Xwayland / Xvfb:"
echo
echo "| Phase | Xvfb | $compositor's Xwayland | Ratio | $compositor |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "System calls of the program while the colours cycle (strace -c, 5 s): Xvfb $calls_x," \
  "Xwayland $calls_w"
echo "FocusIn and FocusOut events on the program's main window with a later window mapped" \
  "(xev, s 5-23): Wayland window on $compositor: ${focus[wayland]}; xterm on $compositor: ${focus[x11]}"
