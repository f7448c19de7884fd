#!/usr/bin/env bash
# What the work costs the whole machine: the real program and its X server beside small
# plain Xlib clients doing the same visible work and theirs, side by side on twin Xvfb
# servers, as processor time per event of client plus server; the program's peak memory;
# and the time from exec to the first full red frame beside a minimal SDL2 program.
#
#   scripts/measure-process.sh [program] [bench folder]
#
# program defaults to build/sorvel, the bench folder to build/bench (scripts/build.sh
# -DSORVEL_BENCH=ON builds both). Processor time is the first field of
# /proc/PID/task/*/schedstat of every thread (nanoseconds), summed, read for both the client
# and its Xvfb; the clock ticks of /proc/PID/stat are too coarse for a few milliseconds per
# second. Both screen sizes run at once. Each phrase is watched three times and the crossing
# with the median ratio kept: "all is fine" by a program started afresh each time, "tout va
# bien" (about two and a half minutes after a program starts) by the last of those and two
# more started 20 and 40 s after it, each on servers of its own. A run takes about five
# minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

program="${1:-build/sorvel}"
bin="${2:-build/bench}"
for f in "$program" "$bin/sorvel_xwatch" "$bin/sorvel_ref_fill" "$bin/sorvel_ref_scroll" \
  "$bin/sorvel_ref_first_frame" "$bin/sorvel_first_red"; do
  [ -x "$f" ] || { echo "no program at $f (build it first: scripts/build.sh -DSORVEL_BENCH=ON)" >&2; exit 2; }
done
command -v xdotool >/dev/null || { echo "xdotool is needed (scripts/install-deps.sh test)" >&2; exit 2; }

work="$(mktemp -d)"
export DBUS_SESSION_BUS_ADDRESS=disabled:  # no dbus-launch left behind by SDL
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# start_xvfb NAME WxH: a private Xvfb; sets NAME_pid and NAME_display.
start_xvfb() {
  local name=$1 size=$2 fd_file
  fd_file="$(mktemp -p "$work" display.XXXXXX)"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -br -noreset 3>"$fd_file" >/dev/null 2>&1 &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 300); do
    grep -q . "$fd_file" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || { echo "Xvfb did not start" >&2; return 1; }
    sleep 0.1
  done
  printf -v "${name}_pid" '%s' "$pid"
  printf -v "${name}_display" ':%s' "$(head -n1 "$fd_file")"
}

# Processor time of all threads of a process, in nanoseconds.
cpu_ns() {
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do
    read -r ns _ <"$t" 2>/dev/null || continue
    total=$((total + ns))
  done
  echo "$total"
}

# "tout va bien": 500 above the bottom, 250 high, 20 per event; 85 rows into its band the
# ascenders cross a row no other phrase reaches. Then the plain client across the band.
#   tout_crossing H PROGRAM-PID PROG-DISPLAY PROG-SERVER-PID REF-DISPLAY REF-SERVER-PID NAME
# writes the two lines to $work/NAME.figures and the watchers' output beside it.
tout_crossing() {
  local h=$1 sorvel=$2 pd=$3 ppid=$4 rd=$5 rpid=$6 name=$7 row scroller
  row=$((h - 500 + 85))
  "$bin/sorvel_xwatch" "$pd" "$sorvel" "$row" 20 400 "$ppid" >"$work/$name.prog"
  "$bin/sorvel_ref_scroll" "$rd" $((h - 500)) 250 20 1100 &
  scroller=$!
  "$bin/sorvel_xwatch" "$rd" "$scroller" "$row" 20 60 "$rpid" >"$work/$name.ref"
  wait "$scroller"
  {
    echo "tout_prog $(tail -n1 "$work/$name.prog")"
    echo "tout_ref $(tail -n1 "$work/$name.ref")"
  } >"$work/$name.figures"
}

# Another program on a pair of servers of its own, started after DELAY seconds, for one more
# crossing of "tout va bien" (its ending status goes with its figures).
#   extra_tout W H NAME DELAY
extra_tout() {
  local w=$1 h=$2 name=$3 status=0
  pids=()
  trap 'for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done' EXIT
  sleep "$4"
  start_xvfb xprog "${w}x${h}"
  start_xvfb xref "${w}x${h}"
  env -u WAYLAND_DISPLAY DISPLAY="$xprog_display" "$program" >"$work/$name.output" 2>&1 &
  local sorvel=$!
  pids+=("$sorvel")
  tout_crossing "$h" "$sorvel" "$xprog_display" "$xprog_pid" "$xref_display" "$xref_pid" "$name"
  DISPLAY="$xprog_display" xdotool key a
  wait "$sorvel" || status=$?
  echo "exit $status" >>"$work/$name.figures"
}

# The work of one screen size; writes its figures to $work/W.figures as "key value" lines.
measure_size() {
  local w=$1 h=$2 out="$work/$1.figures"
  pids=()
  trap 'for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done' EXIT
  start_xvfb prog "${w}x${h}"
  start_xvfb ref "${w}x${h}"
  # "all is fine" (the first phrase: 400 pixels above the bottom, 110 high, 5 per event),
  # and the plain client moving a block of ink across the same band at the same pace. The
  # watcher reads one row of each screen the same way. Three crossings, each by a program
  # started afresh; the one with the median ratio is kept. The last program goes on.
  local row=$((h - 400 + 70)) sorvel="" round status extras=()
  for round in 1 2 3; do
    if [ -n "$sorvel" ]; then
      DISPLAY="$prog_display" xdotool key a
      status=0
      wait "$sorvel" || status=$?
      [ "$status" = 0 ] || echo "exit $status" >>"$out"
    fi
    env -u WAYLAND_DISPLAY DISPLAY="$prog_display" "$program" >"$work/$w.output" 2>&1 &
    sorvel=$!
    pids+=("$sorvel")
    if [ "$round" = 3 ]; then
      # Two more programs, 20 s apart, cross "tout va bien" after this one.
      extra_tout "$w" "$h" "$w.tout2" 20 &
      extras=("$!")
      extra_tout "$w" "$h" "$w.tout3" 40 &
      extras+=("$!")
      pids+=("${extras[@]}")
    fi
    "$bin/sorvel_xwatch" "$prog_display" "$sorvel" "$row" 5 60 "$prog_pid" >"$work/$w.fine.prog" &
    local watch_prog=$!
    sleep 3
    "$bin/sorvel_ref_scroll" "$ref_display" $((h - 400)) 110 5 480 &
    local scroller=$!
    "$bin/sorvel_xwatch" "$ref_display" "$scroller" "$row" 5 60 "$ref_pid" >"$work/$w.fine.ref"
    wait "$scroller"
    wait "$watch_prog"
    echo "fine_prog $(tail -n1 "$work/$w.fine.prog")" >>"$out"
    echo "fine_ref $(tail -n1 "$work/$w.fine.ref")" >>"$out"
  done

  # Colour cycling: 10 s of both, at once, before the next phrase (30 s in).
  "$bin/sorvel_ref_fill" "$ref_display" 11 &
  local filler=$!
  sleep 0.5
  local p0 ps0 r0 rs0 p1 ps1 r1 rs1
  p0=$(cpu_ns "$sorvel"); ps0=$(cpu_ns "$prog_pid"); r0=$(cpu_ns "$filler"); rs0=$(cpu_ns "$ref_pid")
  sleep 10
  p1=$(cpu_ns "$sorvel"); ps1=$(cpu_ns "$prog_pid"); r1=$(cpu_ns "$filler"); rs1=$(cpu_ns "$ref_pid")
  wait "$filler"
  echo "colour_prog $((p1 - p0)) $((ps1 - ps0))" >>"$out"
  echo "colour_ref $((r1 - r0)) $((rs1 - rs0))" >>"$out"

  # "tout va bien", three times: this program, then the two started 20 and 40 s after it;
  # the crossing with the median ratio is kept.
  tout_crossing "$h" "$sorvel" "$prog_display" "$prog_pid" "$ref_display" "$ref_pid" "$w.tout"
  cat "$work/$w.tout.figures" >>"$out"
  echo "hwm_kib $(awk '/^VmHWM:/ { print $2 }' "/proc/$sorvel/status")" >>"$out"
  DISPLAY="$prog_display" xdotool key a
  local status=0
  wait "$sorvel" || status=$?
  echo "exit $status" >>"$out"
  for p in "${extras[@]}"; do wait "$p" || echo "exit 99" >>"$out"; done
  cat "$work/$w.tout2.figures" "$work/$w.tout3.figures" >>"$out"
}

# Exec to a full red screen: the program and the minimal SDL2 program, five times each,
# alternately, on one server.
measure_first_frame() {
  local out="$work/first.figures"
  pids=()
  trap 'for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done' EXIT
  start_xvfb first 1920x1080
  for _ in 1 2 3 4 5; do
    echo "first_prog $("$bin/sorvel_first_red" "$first_display" "$program")" >>"$out"
    echo "first_ref $("$bin/sorvel_first_red" "$first_display" "$bin/sorvel_ref_first_frame")" >>"$out"
  done
}

measure_size 1920 1080 &
job_hd=$!
measure_size 3840 2160 &
job_uhd=$!
pids+=("$job_hd" "$job_uhd")
wait "$job_hd"
wait "$job_uhd"
(measure_first_frame)

for w in 1920 3840; do
  grep -q "^exit 0" "$work/$w.figures" && ! grep -q "^exit [1-9]" "$work/$w.figures" || { echo "sorvel at width $w did not end with 0:" >&2; cat "$work/$w.output" >&2; exit 1; }
done

for w in 1920 3840; do
  echo "sorvel alone, \"tout va bien\" at width $w: $(head -n1 "$work/$w.tout.prog")"
done
echo
awk -v uhd_w=3840 -v uhd_h=2160 '
  FILENAME ~ /1920.figures$/ { size = "1920x1080" }
  FILENAME ~ /3840.figures$/ { size = "3840x2160" }
  FILENAME ~ /first.figures$/ { size = "first" }
  # xwatch: "events E program S server S"
  # the crossings of each phrase, in pairs: the program, then the plain client
  $1 ~ /^(fine|tout)_prog$/ { k = substr($1, 1, 4); pe[size, k, ++n[size, k]] = $3; pc[size, k, n[size, k]] = $5 + $7 }
  $1 ~ /^(fine|tout)_ref$/ { k = substr($1, 1, 4); re[size, k, n[size, k]] = $3; rc[size, k, n[size, k]] = $5 + $7 }
  # colour: client ns, server ns over 10 s, 5 fills a second
  $1 ~ /^colour_(prog|ref)$/ { ev[size, $1] = 50; cpu[size, $1] = ($2 + $3) / 1e9 }
  $1 == "hwm_kib" { hwm[size] = $2 }
  $1 == "first_prog" { fp[++nfp] = $2 }
  $1 == "first_ref" { fr[++nfr] = $2 }
  function per(s, k) { return ev[s, k] > 0 ? 1000 * cpu[s, k] / ev[s, k] : 0 }
  function row(label, s, k, goal,   p, r, ratio) {
    p = per(s, k "_prog"); r = per(s, k "_ref")
    ratio = r > 0 ? p / r : 0
    printf "| %s | %.3f | %.3f | %.2fx | <= %.2fx %s |\n", label, p, r, ratio, goal, (r > 0 && ratio <= goal) ? "met" : "MISSED"
  }
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  # Keeps the crossing of phrase k at size s whose ratio is the median one.
  function median_crossing(s, k,   m, i, j, t, order, ratio) {
    m = n[s, k]
    for (i = 1; i <= m; i++) {
      order[i] = i
      ratio[i] = (re[s, k, i] > 0 && rc[s, k, i] > 0 && pe[s, k, i] > 0) ? (pc[s, k, i] / pe[s, k, i]) / (rc[s, k, i] / re[s, k, i]) : 0
    }
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++)
      if (ratio[order[j]] < ratio[order[i]]) { t = order[i]; order[i] = order[j]; order[j] = t }
    i = order[int((m + 1) / 2)]
    ev[s, k "_prog"] = pe[s, k, i]; cpu[s, k "_prog"] = pc[s, k, i]
    ev[s, k "_ref"] = re[s, k, i]; cpu[s, k "_ref"] = rc[s, k, i]
    for (i = 1; i <= m; i++) ratios[s, k] = ratios[s, k] sprintf(" %.2fx", ratio[order[i]])
  }
  END {
    median_crossing("1920x1080", "fine"); median_crossing("3840x2160", "fine")
    median_crossing("1920x1080", "tout"); median_crossing("3840x2160", "tout")
    print "| Work | Sorvel + its X server, CPU ms per event | Plain Xlib client + its X server | Ratio | Goal |"
    print "|---|---|---|---|---|"
    row("colour tick, 1920x1080", "1920x1080", "colour", 0.8)
    row("colour tick, 3840x2160", "3840x2160", "colour", 0.8)
    row("scroll event \"tout va bien\", 1920x1080", "1920x1080", "tout", 0.65)
    row("scroll event \"tout va bien\", 3840x2160", "3840x2160", "tout", 0.65)
    row("scroll event \"all is fine\", 1920x1080", "1920x1080", "fine", 0.65)
    row("scroll event \"all is fine\", 3840x2160", "3840x2160", "fine", 0.65)
    printf "\nthe ratios of the three crossings of \"tout va bien\": 1920x1080%s; 3840x2160%s\n", ratios["1920x1080", "tout"], ratios["3840x2160", "tout"]
    printf "and of \"all is fine\": 1920x1080%s; 3840x2160%s\n", ratios["1920x1080", "fine"], ratios["3840x2160", "fine"]
    surface = uhd_w * uhd_h * 4 / 1048576
    printf "\npeak resident memory at 3840x2160: %.1f MiB; screen surface %.1f MiB; goal <= surface + 16 MiB = %.1f MiB: %s\n",
           hwm["3840x2160"] / 1024, surface, surface + 16, (hwm["3840x2160"] / 1024 <= surface + 16) ? "met" : "MISSED"
    if (nfp && nfr) {
      p = median(fp, nfp); r = median(fr, nfr)
      printf "exec to the first full red frame, 1920x1080 (median of %d): %.1f ms; minimal SDL2 borderless window %.1f ms; %.2fx; goal <= 1.5x: %s\n",
             nfp, p, r, p / r, (p / r <= 1.5) ? "met" : "MISSED"
    }
  }' "$work"/1920.figures "$work"/3840.figures "$work"/first.figures
