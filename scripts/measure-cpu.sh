#!/usr/bin/env bash
# Runs sorvel on a private Xvfb (1920x1080x24) and reports the processor time the process
# takes while the colours cycle, as a fraction of one core (the time on a processor of all its
# threads, from /proc/PID/task/*/schedstat, in nanoseconds: the clock ticks of /proc/PID/stat
# are too coarse for the few hundredths of a percent a colour tick costs), then ends it with a
# key press and checks its exit code.
#
#   scripts/measure-cpu.sh [program] [settle-seconds] [measure-seconds]
#
# program defaults to build/sorvel. The first phrase crosses the screen from about 5 s to
# about 10 s after the start and the next one starts after 30 s, so the default window,
# 12 s to 22 s, sees colour cycling only; the per-second figures show any phrase that falls
# inside it anyway.
set -euo pipefail
cd "$(dirname "$0")/.."

program="${1:-build/sorvel}"
settle="${2:-12}"
measure="${3:-10}"
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 2; }
(( measure >= 5 )) || { echo "measure at least 5 seconds" >&2; exit 2; }

xvfb_work="$(mktemp -d)"
work="$xvfb_work"
program_pid=""
# shellcheck source=lib/xvfb.sh
. scripts/lib/xvfb.sh
cleanup() {
  [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null || true
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

xvfb_start 1920x1080x24
display="$xvfb_display"

env -u WAYLAND_DISPLAY DISPLAY="$display" "$program" >"$work/output" 2>&1 &
program_pid=$!

# Processor time of all threads of a process, in nanoseconds.
cpu_ns() {
  local total=0 t ns
  for t in /proc/"$1"/task/*/schedstat; do
    read -r ns _ <"$t" 2>/dev/null || continue
    total=$((total + ns))
  done
  echo "$total"
}
now_ns() { date +%s%N; }

sleep "$settle"
kill -0 "$program_pid" 2>/dev/null || { echo "sorvel ended early:" >&2; cat "$work/output" >&2; exit 1; }

start_cpu="$(cpu_ns "$program_pid")"
start_ns="$(now_ns)"
last_cpu="$start_cpu"
last_ns="$start_ns"
for second in $(seq "$measure"); do
  sleep 1
  t="$(cpu_ns "$program_pid")"
  n="$(now_ns)"
  awk -v s="$second" -v d="$((t - last_cpu))" -v ns="$((n - last_ns))" \
    'BEGIN { printf "  second %2d: %7.3f%% of one core\n", s, 100 * d / ns }'
  last_cpu="$t"
  last_ns="$n"
done
awk -v d="$((last_cpu - start_cpu))" -v ns="$((last_ns - start_ns))" \
  'BEGIN { printf "sorvel CPU over %.1f s of colour cycling: %.3f%% of one core (%.5f)\n",
           ns / 1e9, 100 * d / ns, d / ns }'

DISPLAY="$display" xdotool key a
for _ in $(seq 300); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then
  echo "sorvel did not end on a key press" >&2
  exit 1
fi
status=0
wait "$program_pid" || status=$?
program_pid=""
echo "sorvel ended with exit code $status"
[ "$status" -eq 0 ]
