#!/usr/bin/env bash
# What the work costs the whole machine: the real program and its X server beside floor
# clients (bench/process/Floor*: the least a program can do on XCB for the same visible
# result) and beside the plain Xlib clients (bench/process/Ref*), side by side on Xvfb servers
# of their own, all at once, as processor time per event of client plus server; the
# program's peak memory; the system calls per scroll event; and the time from exec to the
# first full red frame beside the start floor.
#
#   scripts/measure-process.sh [program] [bench folder]
#   scripts/measure-process.sh --report FOLDER    the tables again, from a run's raw figures
#
# program defaults to build/sorvel, the bench folder to build/bench (scripts/build.sh
# -DSORVEL_BENCH=ON builds both). Processor time is the first field of
# /proc/PID/task/*/schedstat of every thread (nanoseconds), summed, read for both the client
# and its Xvfb; the clock ticks of /proc/PID/stat are too coarse for a few milliseconds per
# second.
#
# The screen sizes 1920x1080 and 3840x2160 run at once, each on three servers: the program's,
# the floor clients' and the Xlib clients'. Each phrase is watched three times and the crossing
# with the median ratio kept: "all is fine" by a program started afresh each time, with the
# floor and the Xlib client crossing the same band at the same time; "tout va bien" (about two
# and a half minutes after a program starts) by the last of those and two more started 20 and
# 40 s after it, each on servers of their own, beside the Xlib client. Colour cycling is
# measured for 10 s after the first phrase, at 1280x720 too, with the colour floor, the colour
# floor that ends on a key and the Xlib fill beside it. Then the system calls of a program crossing "all is fine" at 1920x1080
# under strace, cut to the stretch the watcher measured, and of the scroll floor the same way;
# then exec to a full red screen, nine times each, in turn. A run takes about four minutes;
# every server and client it starts is stopped at its end. With MEASURE_RAW_DIR set, the raw
# figures of every measurement are copied into that folder too.
set -euo pipefail

mode=measure
if [ "${1:-}" = --report ]; then
  mode=report
  [ -d "${2:-}" ] || { echo "--report needs the folder of a run's raw figures" >&2; exit 2; }
  report_dir="$(cd "$2" && pwd)"
  set -- build/sorvel build/bench
fi
cd "$(dirname "$0")/.."
program="${1:-build/sorvel}"
bin="${2:-build/bench}"
[ "$mode" = report ] || for f in "$program" "$bin/sorvel_xwatch" "$bin/sorvel_ref_fill" "$bin/sorvel_ref_scroll" \
  "$bin/sorvel_first_red" "$bin/sorvel_floor_colour" "$bin/sorvel_floor_scroll" \
  "$bin/sorvel_floor_start"; do
  [ -x "$f" ] || { echo "no program at $f (build it first: scripts/build.sh -DSORVEL_BENCH=ON)" >&2; exit 2; }
done
[ "$mode" = report ] || for tool in xdotool strace Xvfb; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh test)" >&2; exit 2; }
done

work="$(mktemp -d)"
export DBUS_SESSION_BUS_ADDRESS=disabled:  # no dbus-launch left behind by a library
pids=()
stop_all() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
}
cleanup() {
  stop_all
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# start_xvfb NAME WxH: a private Xvfb on a free display number; sets NAME_pid and NAME_display.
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
  grep -q . "$fd_file" || { echo "Xvfb gave no display number within 30 s" >&2; return 1; }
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

# Ends the program with a key press on its display and appends "exit STATUS" to FILE.
#   end_program PID DISPLAY FILE
end_program() {
  local status=0
  DISPLAY="$2" xdotool key a
  wait "$1" || status=$?
  echo "exit $status" >>"$3"
}

# Colour cycling for 10 s: the program (already past its first phrase) on its server, the colour
# floor, the colour floor that ends on a key (--keys) and the Xlib fill on theirs, at once. The
# floors start just after a fill of the program, at the wheel entry the program shows, so that
# they fill at the same ticks. Appends colour_prog, colour_floor, colour_keys and colour_ref
# lines (client ns, server ns) to FILE.
#   colour_window PROGRAM-PID PROG-DISPLAY PROG-SERVER-PID FLOOR-DISPLAY FLOOR-SERVER-PID KEYS-DISPLAY KEYS-SERVER-PID REF-DISPLAY REF-SERVER-PID FILE
colour_window() {
  local sorvel=$1 pd=$2 ppid=$3 fd=$4 fpid=$5 kd=$6 kpid=$7 rd=$8 rpid=$9 out=${10} started keyed
  started="$(mktemp -p "$work" colour.XXXXXX)"
  keyed="$(mktemp -p "$work" colour.XXXXXX)"
  "$bin/sorvel_floor_colour" "$fd" 11 --follow "$pd" >"$started" &
  local floor=$!
  "$bin/sorvel_floor_colour" --keys "$kd" 11 --follow "$pd" >"$keyed" &
  local keys=$!
  "$bin/sorvel_ref_fill" "$rd" 11 &
  local filler=$!
  for _ in $(seq 100); do
    grep -q . "$started" && grep -q . "$keyed" && break
    sleep 0.05
  done
  grep -q . "$started" && grep -q . "$keyed" || { echo "the colour floors did not follow the program" >&2; return 1; }
  sleep 0.1
  local p0 ps0 f0 fs0 k0 ks0 r0 rs0 p1 ps1 f1 fs1 k1 ks1 r1 rs1
  p0=$(cpu_ns "$sorvel"); ps0=$(cpu_ns "$ppid"); f0=$(cpu_ns "$floor"); fs0=$(cpu_ns "$fpid")
  k0=$(cpu_ns "$keys"); ks0=$(cpu_ns "$kpid"); r0=$(cpu_ns "$filler"); rs0=$(cpu_ns "$rpid")
  sleep 10
  p1=$(cpu_ns "$sorvel"); ps1=$(cpu_ns "$ppid"); f1=$(cpu_ns "$floor"); fs1=$(cpu_ns "$fpid")
  k1=$(cpu_ns "$keys"); ks1=$(cpu_ns "$kpid"); r1=$(cpu_ns "$filler"); rs1=$(cpu_ns "$rpid")
  wait "$floor"
  wait "$keys"
  wait "$filler"
  {
    echo "colour_prog $((p1 - p0)) $((ps1 - ps0))"
    echo "colour_floor $((f1 - f0)) $((fs1 - fs0))"
    echo "colour_keys $((k1 - k0)) $((ks1 - ks0))"
    echo "colour_ref $((r1 - r0)) $((rs1 - rs0))"
  } >>"$out"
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
  local w=$1 h=$2 name=$3
  pids=()
  trap stop_all EXIT
  sleep "$4"
  start_xvfb xprog "${w}x${h}"
  start_xvfb xref "${w}x${h}"
  env -u WAYLAND_DISPLAY DISPLAY="$xprog_display" "$program" >"$work/$name.output" 2>&1 &
  local sorvel=$!
  pids+=("$sorvel")
  tout_crossing "$h" "$sorvel" "$xprog_display" "$xprog_pid" "$xref_display" "$xref_pid" "$name"
  end_program "$sorvel" "$xprog_display" "$work/$name.figures"
}

# The work of one screen size; writes its figures to $work/W.figures as "key value" lines.
measure_size() {
  local w=$1 h=$2 out="$work/$1.figures"
  pids=()
  trap stop_all EXIT
  start_xvfb prog "${w}x${h}"
  start_xvfb floor "${w}x${h}"
  start_xvfb keys "${w}x${h}"
  start_xvfb ref "${w}x${h}"
  # "all is fine" (the first phrase: 400 pixels above the bottom, 110 high, 5 per event), the
  # floor sending the same phrase across the same band, and the plain client moving a block of
  # ink across it at the same pace. The watcher reads one row of each screen the same way.
  # Three crossings, each by a program started afresh; the last program goes on.
  local row=$((h - 400 + 70)) sorvel="" round extras=()
  for round in 1 2 3; do
    [ -n "$sorvel" ] && end_program "$sorvel" "$prog_display" "$out"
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
    # The program's phrase starts about 5 s after it does and enters the screen a little later.
    sleep 4
    "$bin/sorvel_floor_scroll" "$floor_display" "all is fine" >"$work/$w.floor.box" &
    local floor=$!
    "$bin/sorvel_xwatch" "$floor_display" "$floor" "$row" 5 60 "$floor_pid" >"$work/$w.fine.floor" &
    local watch_floor=$!
    "$bin/sorvel_ref_scroll" "$ref_display" $((h - 400)) 110 5 480 &
    local scroller=$!
    "$bin/sorvel_xwatch" "$ref_display" "$scroller" "$row" 5 60 "$ref_pid" >"$work/$w.fine.ref"
    wait "$scroller"
    wait "$watch_floor"
    wait "$floor"
    wait "$watch_prog"
    {
      echo "fine_prog $(tail -n1 "$work/$w.fine.prog")"
      echo "fine_floor $(tail -n1 "$work/$w.fine.floor")"
      echo "fine_ref $(tail -n1 "$work/$w.fine.ref")"
    } >>"$out"
  done

  echo "hwm_fine_kib $(awk '/^VmHWM:/ { print $2 }' "/proc/$sorvel/status")" >>"$out"

  # Colour cycling, after the phrase and well before the next one (30 s in).
  sleep 0.5
  colour_window "$sorvel" "$prog_display" "$prog_pid" "$floor_display" "$floor_pid" "$keys_display" "$keys_pid" "$ref_display" "$ref_pid" "$out"

  # "tout va bien", three times: this program, then the two started 20 and 40 s after it;
  # the crossing with the median ratio is kept.
  tout_crossing "$h" "$sorvel" "$prog_display" "$prog_pid" "$ref_display" "$ref_pid" "$w.tout"
  cat "$work/$w.tout.figures" >>"$out"
  echo "hwm_kib $(awk '/^VmHWM:/ { print $2 }' "/proc/$sorvel/status")" >>"$out"
  end_program "$sorvel" "$prog_display" "$out"
  for p in "${extras[@]}"; do wait "$p" || echo "exit 99" >>"$out"; done
  cat "$work/$w.tout2.figures" "$work/$w.tout3.figures" >>"$out"
}

# Colour cycling alone, for a size whose crossings are not measured: the program past its first
# phrase, then the 10 s window beside the floor and the Xlib fill.
measure_colour() {
  local w=$1 h=$2 out="$work/$1.figures"
  pids=()
  trap stop_all EXIT
  start_xvfb prog "${w}x${h}"
  start_xvfb floor "${w}x${h}"
  start_xvfb keys "${w}x${h}"
  start_xvfb ref "${w}x${h}"
  env -u WAYLAND_DISPLAY DISPLAY="$prog_display" "$program" >"$work/$w.output" 2>&1 &
  local sorvel=$!
  pids+=("$sorvel")
  "$bin/sorvel_xwatch" "$prog_display" "$sorvel" $((h - 400 + 70)) 5 60 >/dev/null
  sleep 0.5
  colour_window "$sorvel" "$prog_display" "$prog_pid" "$floor_display" "$floor_pid" "$keys_display" "$keys_pid" "$ref_display" "$ref_pid" "$out"
  end_program "$sorvel" "$prog_display" "$out"
}

# The system calls of one crossing of "all is fine" at 1920x1080 by a client under strace,
# cut to the stretch its watcher measured.
#   count_syscalls NAME SERVER-DISPLAY SERVER-PID COMMAND...
# writes "syscalls_NAME EVENTS CALLS" to $work/NAME.figures and the calls by name to
# $work/NAME.calls. The client is ended by a key press when it is the program.
count_syscalls() {
  local name=$1 display=$2 server=$3
  shift 3
  pids=()
  trap stop_all EXIT
  env -u WAYLAND_DISPLAY DISPLAY="$display" strace -f -qq -ttt -o "$work/$name.strace" "$@" \
    >"$work/$name.output" 2>&1 &
  local tracer=$! traced=""
  pids+=("$tracer")
  for _ in $(seq 100); do
    traced="$(pgrep -P "$tracer" | head -n1 || true)"
    [ -n "$traced" ] && break
    sleep 0.05
  done
  [ -n "$traced" ] || { echo "strace did not start $1" >&2; return 1; }
  pids+=("$traced")
  "$bin/sorvel_xwatch" "$display" "$traced" 750 5 60 "$server" >"$work/$name.watch"
  if [ "$name" = prog ]; then
    DISPLAY="$display" xdotool key a
  fi
  wait "$tracer" || true
  # "events E program S server S from T0 to T1"; a call split by a thread switch shows as
  # "<unfinished ...>" and "<... NAME resumed>": only the first is counted.
  awk -v name="$name" -v calls="$work/$name.calls" '
    NR == FNR { if ($1 == "events") { events = $2; t0 = $8; t1 = $10 }; next }
    $2 + 0 < t0 || $2 + 0 > t1 { next }
    $3 ~ /^<\.\.\./ || $3 ~ /^(\+\+\+|---)/ { next }
    { call = $3; sub(/\(.*/, "", call); n++; by[call]++ }
    END {
      printf "syscalls_%s %d %d\n", name, events, n
      for (c in by) printf "%s %d %.2f\n", c, by[c], by[c] / events >calls
    }' "$work/$name.watch" "$work/$name.strace" >"$work/$name.figures"
}

measure_syscalls() {
  pids=()
  trap stop_all EXIT
  start_xvfb sys 1920x1080
  start_xvfb sysfloor 1920x1080
  count_syscalls prog "$sys_display" "$sys_pid" "$program" &
  local a=$!
  sleep 4
  count_syscalls floor "$sysfloor_display" "$sysfloor_pid" "$bin/sorvel_floor_scroll" "$sysfloor_display" "all is fine" &
  local b=$!
  wait "$a"
  wait "$b"
  cat "$work/prog.figures" "$work/floor.figures" >"$work/syscalls.figures"
}

# Exec to a full red screen: the program and the start floor, nine times each, in turn, on one
# server (a start takes a few milliseconds, so single ones move with the load on the host).
measure_first_frame() {
  local out="$work/first.figures"
  pids=()
  trap stop_all EXIT
  start_xvfb first 1920x1080
  for _ in 1 2 3 4 5 6 7 8 9; do
    echo "first_prog $("$bin/sorvel_first_red" "$first_display" "$program")" >>"$out"
    echo "first_floor $("$bin/sorvel_first_red" "$first_display" "$bin/sorvel_floor_start")" >>"$out"
  done
}

# The tables, from the figures in folder DIR.
report() {
  local dir=$1 w
  [ -f "$dir/1920.floor.box" ] && echo "the floor's box of an event of \"all is fine\": $(head -n1 "$dir/1920.floor.box")"
  for w in 1920 3840; do
    [ -f "$dir/$w.tout.prog" ] && echo "sorvel alone, \"tout va bien\" at width $w: $(head -n1 "$dir/$w.tout.prog")"
  done
  echo
awk -v uhd_w=3840 -v uhd_h=2160 -v calls_prog="$dir/prog.calls" -v calls_floor="$dir/floor.calls" '
  FILENAME ~ /1280.figures$/ { size = "1280x720" }
  FILENAME ~ /1920.figures$/ { size = "1920x1080" }
  FILENAME ~ /3840.figures$/ { size = "3840x2160" }
  FILENAME ~ /first.figures$/ { size = "first" }
  FILENAME ~ /syscalls.figures$/ { size = "syscalls" }
  # xwatch: "events E program S server S from T0 to T1"
  # the crossings of each phrase, one record per round and side
  $1 ~ /^(fine|tout)_(prog|floor|ref)$/ {
    k = substr($1, 1, 4); side = substr($1, 6)
    if (side == "prog") r = ++n[size, k]; else r = n[size, k]
    e[size, k, side, r] = $3; c[size, k, side, r] = $5 + $7; cl[size, k, side, r] = $5
  }
  # colour: client ns, server ns over 10 s, 5 ticks a second
  $1 ~ /^colour_/ {
    side = substr($1, 8); ev[size, "colour", side] = 50
    cpu[size, "colour", side] = ($2 + $3) / 1e9; client[size, "colour", side] = $2 / 1e9
  }
  $1 == "hwm_kib" { hwm[size] = $2 }
  $1 == "hwm_fine_kib" { hwm_fine[size] = $2 }
  $1 == "first_prog" { fp[++nfp] = $2 }
  $1 == "first_floor" { ff[++nff] = $2 }
  $1 ~ /^syscalls_/ { sys_e[substr($1, 10)] = $2; sys_n[substr($1, 10)] = $3 }
  function per(s, k, side) { return ev[s, k, side] > 0 ? 1000 * cpu[s, k, side] / ev[s, k, side] : 0 }
  # "total (client + server)", ms per event
  function pair(s, k, side,   t, a) {
    t = per(s, k, side); a = ev[s, k, side] > 0 ? 1000 * client[s, k, side] / ev[s, k, side] : 0
    return sprintf("%.3f (%.3f + %.3f)", t, a, t - a)
  }
  function row(label, s, k, side, goal,   p, r, ratio, note) {
    p = per(s, k, "prog"); r = per(s, k, side)
    ratio = r > 0 ? p / r : 0
    note = (k == "colour") ? "" : " (" ratios[s, k, side] ")"
    printf "| %s | %s | %s | %.2fx%s | <= %.2fx %s |\n", label, pair(s, k, "prog"), pair(s, k, side), ratio, note, goal, (r > 0 && ratio <= goal) ? "met" : "MISSED"
  }
  function keyed(label, s,   p, k, f) {
    p = per(s, "colour", "prog"); k = per(s, "colour", "keys"); f = per(s, "colour", "floor")
    printf "| %s | %s | %s | %.2fx | %.2fx |\n", label, pair(s, "colour", "prog"), pair(s, "colour", "keys"), (k > 0 ? p / k : 0), (f > 0 ? k / f : 0)
  }
  function median(a, m,   i, j, t) {
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
  }
  # Keeps, of the crossings of phrase k at size s, the one whose ratio of the program to side
  # is the median one.
  function median_crossing(s, k, side,   m, i, j, t, order, ratio) {
    m = n[s, k]
    for (i = 1; i <= m; i++) {
      order[i] = i
      ratio[i] = (e[s, k, side, i] > 0 && c[s, k, side, i] > 0 && e[s, k, "prog", i] > 0) ? (c[s, k, "prog", i] / e[s, k, "prog", i]) / (c[s, k, side, i] / e[s, k, side, i]) : 0
    }
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++)
      if (ratio[order[j]] < ratio[order[i]]) { t = order[i]; order[i] = order[j]; order[j] = t }
    i = order[int((m + 1) / 2)]
    ev[s, k, "prog"] = e[s, k, "prog", i]; cpu[s, k, "prog"] = c[s, k, "prog", i]; client[s, k, "prog"] = cl[s, k, "prog", i]
    ev[s, k, side] = e[s, k, side, i]; cpu[s, k, side] = c[s, k, side, i]; client[s, k, side] = cl[s, k, side, i]
    ratios[s, k, side] = ""
    for (i = 1; i <= m; i++) ratios[s, k, side] = ratios[s, k, side] sprintf("%s%.2f", i > 1 ? ", " : "", ratio[order[i]])
  }
  END {
    print "Against the floor clients (XCB, the least a program does for the same result):"
    print ""
    print "| Work | Sorvel + its X server, CPU ms per event (program + server) | Floor client + its X server | Ratio | Goal |"
    print "|---|---|---|---|---|"
    row("colour tick, 1280x720", "1280x720", "colour", "floor", 1.05)
    row("colour tick, 1920x1080", "1920x1080", "colour", "floor", 1.05)
    row("colour tick, 3840x2160", "3840x2160", "colour", "floor", 1.05)
    median_crossing("1920x1080", "fine", "floor"); median_crossing("3840x2160", "fine", "floor")
    row("scroll event \"all is fine\", 1920x1080", "1920x1080", "fine", "floor", 1.25)
    row("scroll event \"all is fine\", 3840x2160", "3840x2160", "fine", "floor", 1.25)
    if (per("1280x720", "colour", "keys") > 0) {
    print ""
    print "Against the colour floor that also ends on a key (it holds the keyboard and waits on its"
    print "connection, as any program that ends on a key must), and that floor against the plain one:"
    print ""
    print "| Work | Sorvel + its X server | Key-ending floor + its X server | Sorvel / key-ending floor | Key-ending floor / plain floor |"
    print "|---|---|---|---|---|"
    keyed("colour tick, 1280x720", "1280x720")
    keyed("colour tick, 1920x1080", "1920x1080")
    keyed("colour tick, 3840x2160", "3840x2160")
    }
    print ""
    print "Against the plain Xlib clients (the same run):"
    print ""
    print "| Work | Sorvel + its X server, CPU ms per event (program + server) | Plain Xlib client + its X server | Ratio | Goal |"
    print "|---|---|---|---|---|"
    row("colour tick, 1280x720", "1280x720", "colour", "ref", 0.8)
    row("colour tick, 1920x1080", "1920x1080", "colour", "ref", 0.8)
    row("colour tick, 3840x2160", "3840x2160", "colour", "ref", 0.8)
    median_crossing("1920x1080", "tout", "ref"); median_crossing("3840x2160", "tout", "ref")
    median_crossing("1920x1080", "fine", "ref"); median_crossing("3840x2160", "fine", "ref")
    row("scroll event \"tout va bien\", 1920x1080", "1920x1080", "tout", "ref", 0.65)
    row("scroll event \"tout va bien\", 3840x2160", "3840x2160", "tout", "ref", 0.65)
    row("scroll event \"all is fine\", 1920x1080", "1920x1080", "fine", "ref", 0.65)
    row("scroll event \"all is fine\", 3840x2160", "3840x2160", "fine", "ref", 0.65)
    print ""
    mib = hwm["3840x2160"] / 1024
    printf "peak resident memory at 3840x2160 after \"tout va bien\" (the fourth phrase, the tallest band): %.1f MiB; goal <= 10 MiB: %s\n", mib, mib <= 10 ? "met" : "MISSED"
    if (hwm_fine["3840x2160"]) printf "  after the first crossing (\"all is fine\"): %.1f MiB\n", hwm_fine["3840x2160"] / 1024
    if (nfp && nff) {
      p = median(fp, nfp); f = median(ff, nff)
      printf "exec to the first full red frame, 1920x1080 (median of %d): %.1f ms; start floor %.1f ms: %.2fx; goal <= 2x: %s\n",
             nfp, p, f, p / f, (p / f <= 2) ? "met" : "MISSED"
    }
    if (sys_e["prog"] > 0 && sys_e["floor"] > 0) {
      p = sys_n["prog"] / sys_e["prog"]; f = sys_n["floor"] / sys_e["floor"]
      printf "system calls per scroll event, \"all is fine\" at 1920x1080, under strace: %.2f (%d in %d events); floor %.2f; goal <= 4: %s\n",
             p, sys_n["prog"], sys_e["prog"], f, p <= 4 ? "met" : "MISSED"
      printf "  by the program, per event:"
      while ((getline line <calls_prog) > 0) { split(line, a, " "); if (a[3] >= 0.05) printf " %s %.2f", a[1], a[3] }
      printf "\n  by the floor, per event:"
      while ((getline line <calls_floor) > 0) { split(line, a, " "); if (a[3] >= 0.05) printf " %s %.2f", a[1], a[3] }
      printf "\n"
    }
  }' "$dir"/1280.figures "$dir"/1920.figures "$dir"/3840.figures "$dir"/first.figures "$dir"/syscalls.figures
}

if [ "$mode" = report ]; then
  report "$report_dir"
  exit 0
fi

measure_size 1920 1080 &
job_hd=$!
measure_size 3840 2160 &
job_uhd=$!
measure_colour 1280 720 &
job_small=$!
pids+=("$job_hd" "$job_uhd" "$job_small")
wait "$job_hd"
wait "$job_uhd"
wait "$job_small"
(measure_syscalls)
(measure_first_frame)

for w in 1280 1920 3840; do
  grep -q "^exit 0" "$work/$w.figures" && ! grep -q "^exit [1-9]" "$work/$w.figures" || { echo "sorvel at width $w did not end with 0:" >&2; cat "$work/$w.output" >&2; exit 1; }
done

if [ -n "${MEASURE_RAW_DIR:-}" ]; then
  mkdir -p "$MEASURE_RAW_DIR"
  cp "$work"/*.figures "$work"/*.calls "$work"/*.box "$work"/*.tout.prog "$MEASURE_RAW_DIR"/
fi
report "$work"
