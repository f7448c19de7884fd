#!/usr/bin/env bash
# The program's processor time on Wayland beside X11, measured side by side in one run: the
# same build at 1920x1080 on a private Xvfb and on a headless sway (native Wayland, SDL's
# wayland driver), started together. Reports, for each, the share of one core taken by the
# whole process while the first phrase crosses (seconds 6 to 9 after the start) and while
# the colours cycle (seconds 12 to 28; the next phrase starts after 30 s), and the ratio
# Wayland / X11 of each. Processor time is the sum over the process's threads of
# /proc/PID/task/*/schedstat (nanoseconds): the clock ticks of /proc/PID/stat are too coarse
# for a program that takes well under one per cent.
#
#   scripts/measure-wayland.sh [program]
#
# sway refuses to run as root: as root, sway and the program under it run as nobody, from a
# scratch folder with a copy of the program.
set -euo pipefail
cd "$(dirname "$0")/.."

program="${1:-build/sorvel}"
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 2; }
for tool in sway Xvfb; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
width=1920
height=1080

scratch="$(mktemp -d)"
chmod 0755 "$scratch"
xvfb_work="$scratch"  # read by lib/xvfb.sh
export xvfb_work
install -m 0755 "$program" "$scratch/sorvel"
mkdir -m 0700 "$scratch/runtime" "$scratch/home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$scratch/runtime" "$scratch/home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
x11_pid=""
wayland_pid=""
sway_pid=""
# shellcheck source=lib/xvfb.sh
. scripts/lib/xvfb.sh
# shellcheck source=lib/stop.sh
. scripts/lib/stop.sh
cleanup() {
  for pid in "$x11_pid" "$wayland_pid"; do
    [ -n "$pid" ] && stop "$pid"
  done
  [ -n "$sway_pid" ] && stop "$sway_pid"
  xvfb_stop
  rm -rf "$scratch"
}
trap cleanup EXIT

xvfb_start "${width}x${height}x24"

printf 'output HEADLESS-1 mode %dx%d\n' "$width" "$height" >"$scratch/sway.conf"
"${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" \
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$scratch/sway.conf" >"$scratch/sway.log" 2>&1 &
sway_pid=$!
socket=""
for _ in $(seq 300); do
  socket="$(find "$scratch/runtime" -maxdepth 1 -name 'wayland-*' -type s | head -n1)"
  [ -n "$socket" ] && break
  sleep 0.1
done
[ -n "$socket" ] || { echo "sway did not start:" >&2; cat "$scratch/sway.log" >&2; exit 1; }

# Both at once, so that both see the same machine.
env -i PATH=/usr/bin:/bin DISPLAY="$xvfb_display" DBUS_SESSION_BUS_ADDRESS=disabled: \
  "$scratch/sorvel" >"$scratch/x11.log" 2>&1 &
x11_pid=$!
"${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" \
  WAYLAND_DISPLAY="$(basename "$socket")" SDL_VIDEODRIVER=wayland \
  "$scratch/sorvel" >"$scratch/wayland.log" 2>&1 &
wayland_pid=$!

# Processor time of all the threads of a process so far, in nanoseconds.
cpu_ns() { cat "/proc/$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { print sum }'; }
declare -A ticks
start_ns="$(date +%s%N)"
for second in $(seq 0 28); do
  # Each sample on the second after the start, whatever the sampling itself took.
  target=$((start_ns + second * 1000000000))
  now="$(date +%s%N)"
  ((target > now)) && sleep "$(awk -v d=$((target - now)) 'BEGIN { printf "%.3f", d / 1e9 }')"
  for which in x11 wayland; do
    pid_var="${which}_pid"
    kill -0 "${!pid_var}" 2>/dev/null || {
      echo "the program on $which ended early:" >&2
      cat "$scratch/$which.log" >&2
      exit 1
    }
    ticks[$which,$second]="$(cpu_ns "${!pid_var}")"
  done
done

share() {  # which from to: share of one core in percent
  awk -v d=$((ticks[$1,$3] - ticks[$1,$2])) -v s=$(($3 - $2)) \
    'BEGIN { printf "%.3f", 100 * d / 1e9 / s }'
}
report() {  # label from to
  local x w
  x="$(share x11 "$2" "$3")"
  w="$(share wayland "$2" "$3")"
  awk -v l="$1" -v x="$x" -v w="$w" 'BEGIN {
    printf "%-34s X11 %6.3f%%   Wayland (sway) %6.3f%%   ratio %s\n", l, x, w,
           (x > 0 ? sprintf("%.2fx", w / x) : "n/a") }'
}
echo "sorvel at ${width}x${height}, share of one core, measured side by side:"
report "first phrase crossing (s 6-9)" 6 9
report "colours cycling (s 12-28)" 12 28
