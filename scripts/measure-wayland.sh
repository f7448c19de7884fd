#!/usr/bin/env bash
# The program's processor time on Wayland beside X11, measured side by side: the same build at
# 1920x1080 on a headless sway and, started at the same moment, on a private Xvfb; then the
# same with KWin (--virtual) in place of sway. Each compositor runs as nobody in a namespace of
# its own (tests/compositors/compositors.sh), with one output and no Xwayland. Reports, for
# each pair, the share of one core taken by the whole program while the first phrase crosses
# (seconds 6 to 9 after the start) and while the colours cycle (seconds 12 to 28; the next
# phrase starts after 30 s), and the ratio Wayland / X11 of each. Processor time is the sum
# over the process's threads of /proc/PID/task/*/schedstat (nanoseconds): the clock ticks of
# /proc/PID/stat are too coarse for a program that takes well under one per cent.
#
#   scripts/measure-wayland.sh [program] [compositor...]   (default: build/sorvel sway kwin)
#
# Needs root (the compositors run as nobody in private namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."

program="${1:-build/sorvel}"
shift || true
compositors=("$@")
[ "${#compositors[@]}" -gt 0 ] || compositors=(sway kwin)
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "run it as root: the compositors run as nobody" >&2; exit 2; }
width=1920
height=1080

# shellcheck source=../tests/compositors/compositors.sh
. tests/compositors/compositors.sh
# shellcheck source=lib/xvfb.sh
. scripts/lib/xvfb.sh
x11_pid=""
xvfb_work=""
measure_cleanup() {
  if [ -n "$x11_pid" ]; then kill -KILL "$x11_pid" 2>/dev/null || true; fi
  xvfb_stop
  if [ -n "$xvfb_work" ]; then rm -rf "$xvfb_work"; fi
}

# Processor time of all the threads of a process so far, in nanoseconds.
cpu_ns() { cat "/proc/$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { print sum }'; }

declare -A ticks
share() { # which from to: share of one core in percent
  awk -v d=$((ticks[$1,$3] - ticks[$1,$2])) -v s=$(($3 - $2)) \
    'BEGIN { printf "%.3f", 100 * d / 1e9 / s }'
}
report() { # compositor label from to
  local x w
  x="$(share x11 "$3" "$4")"
  w="$(share wayland "$3" "$4")"
  awk -v c="$1" -v l="$2" -v x="$x" -v w="$w" 'BEGIN {
    printf "%-6s %-32s X11 %6.3f%%   Wayland %6.3f%%   ratio %s\n", c, l, x, w,
           (x > 0 ? sprintf("%.2fx", w / x) : "n/a") }'
}

measure_beside() { # compositor
  local name=$1 second target now which pid_var
  comp_start "$name" --outputs 1 --size "${width}x${height}"
  comp_at_exit measure_cleanup
  xvfb_work=$(mktemp -d)
  xvfb_start "${width}x${height}x24"
  local copy
  copy=$(comp_install "$program" sorvel)

  # Both at once, so that both see the same machine.
  env -i PATH=/usr/bin:/bin DISPLAY="$xvfb_display" DBUS_SESSION_BUS_ADDRESS=disabled: \
    "$copy" >"$comp_work/x11.log" 2>&1 &
  x11_pid=$!
  comp_spawn wayland_pid wayland env -u DISPLAY "$copy"

  local start_ns
  start_ns="$(date +%s%N)"
  for second in $(seq 0 28); do
    # Each sample on the second after the start, whatever the sampling itself took.
    target=$((start_ns + second * 1000000000))
    now="$(date +%s%N)"
    if ((target > now)); then
      sleep "$(awk -v d=$((target - now)) 'BEGIN { printf "%.3f", d / 1e9 }')"
    fi
    for which in x11 wayland; do
      pid_var="${which}_pid"
      kill -0 "${!pid_var}" 2>/dev/null || comp_fail "the program on $which ($name run) ended early"
      ticks[$which,$second]="$(cpu_ns "${!pid_var}")"
    done
  done
  report "$name" "first phrase crossing (s 6-9)" 6 9
  report "$name" "colours cycling (s 12-28)" 12 28

  kill -KILL "$x11_pid" 2>/dev/null || true
  wait "$x11_pid" 2>/dev/null || true
  x11_pid=""
  xvfb_stop
  rm -rf "$xvfb_work"
  xvfb_work=""
  comp_stop
}

echo "sorvel at ${width}x${height}, share of one core, each compositor beside Xvfb in one run:"
for name in "${compositors[@]}"; do measure_beside "$name"; done
