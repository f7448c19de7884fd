#!/usr/bin/env bash
# The process figures of the real program on a private Xvfb:
#   1. processor time while the colours cycle at 1920x1080 (scripts/measure-cpu.sh);
#   2. at 3840x2160, while "tout va bien" crosses: processor time of all the program's
#      threads (/proc/PID/task/*/schedstat) and scroll events delivered per second, read from
#      the screen by build/bench/sorvel_xwatch; then the peak resident memory of the run
#      (VmHWM in /proc/PID/status) beside the screen surface's size.
#
#   scripts/measure-process.sh [program] [watcher]
#
# program defaults to build/sorvel, watcher to build/bench/sorvel_xwatch (both built by
# scripts/build.sh). "tout va bien" is the fourth phrase of the schedule: it starts about
# two and a half minutes after the program, so the second part takes about three minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

program="${1:-build/sorvel}"
watcher="${2:-build/bench/sorvel_xwatch}"
for f in "$program" "$watcher"; do
  [ -x "$f" ] || { echo "no program at $f (build it first: scripts/build.sh)" >&2; exit 2; }
done

echo "== Colour cycling at 1920x1080 (goal: under 2% of one core)"
scripts/measure-cpu.sh "$program"

echo
echo "== \"tout va bien\" crossing at 3840x2160 (goals: under 25% of one core, 95 or more scroll events per second)"
width=3840
height=2160
xvfb_work="$(mktemp -d)"
program_pid=""
source scripts/lib/xvfb.sh
cleanup() {
  [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null || true
  xvfb_stop
  rm -rf "$xvfb_work"
}
trap cleanup EXIT

xvfb_start "${width}x${height}x24"
env -u WAYLAND_DISPLAY DISPLAY="$xvfb_display" "$program" >"$xvfb_work/output" 2>&1 &
program_pid=$!

# The phrase's band is 250 rows from 500 above the bottom; 85 rows into it the letters'
# ascenders cross a row that no other phrase's band reaches.
row=$((height - 500 + 85))
"$watcher" "$xvfb_display" "$program_pid" "$row" 20 400

hwm_kib="$(awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status")"
surface_mib="$(awk -v w="$width" -v h="$height" 'BEGIN { printf "%.1f", w * h * 4 / 1048576 }')"
awk -v hwm="$hwm_kib" -v s="$surface_mib" 'BEGIN {
  limit = 2 * s + 32
  printf "peak resident memory %.1f MiB; screen surface %.1f MiB; goal <= 2 x surface + 32 MiB = %.1f MiB: %s\n",
         hwm / 1024, s, limit, (hwm / 1024 <= limit) ? "met" : "MISSED" }'

DISPLAY="$xvfb_display" xdotool key a
for _ in $(seq 300); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
status=0
wait "$program_pid" || status=$?
program_pid=""
echo "sorvel ended with exit code $status"
[ "$status" -eq 0 ]
