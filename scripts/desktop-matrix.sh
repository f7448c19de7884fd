#!/usr/bin/env bash
# Runs the display under one window manager after another on a private Xvfb and prints a
# table of what each did. The scenario, for each: a terminal is started and given the focus;
# the display is started as an idle launcher starts it (no terminal, focus not given); a
# second terminal maps 3 s later; 1 s after that (before the first phrase, 6 s after the
# start) the screen is read back; 10 s later a key is sent with XTEST. Each terminal runs a
# shell that writes every byte typed into it to a file.
#
#   covered         the whole screen was one colour (not black, not the terminals' white)
#   key ends it     the key ended the display with exit code 0
#   key leaked      a terminal received the key
#   later hidden    the second terminal was mapped and nothing of it was seen
#   CPU             the display's processor time over the 10 s after the second terminal
#                   mapped, in % of one core
#
# Window managers that are not installed are installed with apt-get; one that will not
# install or start is listed as skipped. Usage: scripts/desktop-matrix.sh [PROGRAM]
set -uo pipefail
cd "$(dirname "$0")/.."
program="${1:-build/sorvel}"
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 2; }
program="$(realpath "$program")"

. scripts/lib/stop.sh
. scripts/lib/xvfb.sh

# name|package(s)|command
desktops=(
  "none|-|"
  "openbox|openbox|openbox --sm-disable"
  "openbox+picom|openbox picom|openbox --sm-disable & picom --backend xrender"
  "xfwm4|xfwm4|dbus-run-session -- xfwm4 --sm-client-disable"
  "icewm|icewm|icewm"
  "fluxbox|fluxbox|fluxbox"
  "i3|i3-wm|i3 -c \$work/i3.conf"
  "metacity|metacity|dbus-run-session -- metacity"
  "mutter|mutter|dbus-run-session -- mutter --x11 --replace"
  "kwin|kwin-x11|dbus-run-session -- kwin_x11 --replace"
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
scripts/install-deps.sh test >/dev/null
for p in imagemagick xdotool xterm dbus-daemon; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      -o DPkg::Lock::Timeout=900 "$p" >/dev/null
done

work="$(mktemp -d)"
xvfb_work="$work"
printf '# i3 config file (v4)\nfont pango:monospace 8\n' >"$work/i3.conf"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do stop "$pid"; done
  pids=()
  xvfb_stop
}
trap 'cleanup; rm -rf "$work"' EXIT

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

screen_state() {  # prints "colours first-colour" of the root window
  xwd -root -silent -display "$xvfb_display" | convert xwd:- -format '%k %[hex:p{0,0}]' info: 2>/dev/null
}

probe() {  # probe FILE: a terminal writing what it is typed to FILE; echoes its pid
  DISPLAY="$xvfb_display" DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1 xterm -fa Monospace \
    -e sh -c "stty -icanon min 1 -echo; exec cat > $1" >/dev/null 2>&1 &
  echo $!
}

wait_window() {  # wait_window PID: the first window of the process, waited for up to 10 s
  for _ in $(seq 100); do
    w=$(DISPLAY="$xvfb_display" xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}

results=()
run_one() {
  local name=$1 packages=$2 command=$3
  if [ "$packages" != "-" ]; then
    for p in $packages; do
      dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && continue
      if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        -o DPkg::Lock::Timeout=900 "$p" >"$work/apt.log" 2>&1; then
        results+=("| $name | skipped: $p did not install | | | | |")
        return
      fi
    done
  fi
  xvfb_start 1920x1080x24 || { results+=("| $name | skipped: Xvfb did not start | | | | |"); return; }
  export DISPLAY="$xvfb_display"
  if [ -n "$command" ]; then
    (export work; eval "$command") >"$work/wm.log" 2>&1 &
    pids+=($!)
    sleep 3
    if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && [ "$name" != i3 ]; then
      results+=("| $name | skipped: it did not start | | | | |")
      cleanup
      return
    fi
  fi
  : >"$work/first"; : >"$work/second"
  local t1 t2 w1 w2 s
  t1=$(probe "$work/first"); pids+=("$t1")
  w1=$(wait_window "$t1") && xdotool windowactivate --sync "$w1" >/dev/null 2>&1 ||
    xdotool windowfocus "$w1" >/dev/null 2>&1
  sleep 0.5
  DBUS_SESSION_BUS_ADDRESS=disabled: setsid "$program" </dev/null >"$work/program.log" 2>&1 &
  s=$!; pids+=("$s")
  sleep 3
  t2=$(probe "$work/second"); pids+=("$t2")
  w2=$(wait_window "$t2")
  local mapped=no; [ -n "$w2" ] && mapped=yes
  local c0; c0=$(cpu_ticks "$s")
  sleep 1
  local state covered=no
  state=$(screen_state)
  echo "$name: screen $state" >&2
  case "$state" in
    "1 000000"* | "1 FFFFFF"*) ;;
    "1 "*) covered=yes ;;
  esac
  sleep 9
  local c1; c1=$(cpu_ticks "$s")
  local hz; hz=$(getconf CLK_TCK)
  local cpu; cpu=$(awk -v a="$c0" -v b="$c1" -v hz="$hz" 'BEGIN{printf "%.1f %%", (b-a)/hz/10*100}')
  xdotool key q
  local ended="no" code
  for _ in $(seq 50); do kill -0 "$s" 2>/dev/null || break; sleep 0.1; done
  if ! kill -0 "$s" 2>/dev/null; then
    wait "$s"; code=$?
    [ "$code" = 0 ] && ended="yes" || ended="no (exit $code)"
  fi
  sleep 0.5
  local leaked=no
  [ -s "$work/first" ] && leaked="yes (first)"
  [ -s "$work/second" ] && leaked="yes (second)"
  local hidden=no
  [ "$mapped" = yes ] && [ "$covered" = yes ] && hidden=yes
  [ "$mapped" = no ] && hidden="not mapped"
  results+=("| $name | $covered | $ended | $leaked | $hidden | $cpu |")
  cleanup
}

for d in "${desktops[@]}"; do
  IFS='|' read -r name packages command <<<"$d"
  echo "== $name" >&2
  run_one "$name" "$packages" "$command"
done

echo "| window manager | covered | key ends it | key leaked | later window hidden | CPU |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${results[@]}"
