# shellcheck shell=bash
# Headless Wayland compositors for tests: started in a namespace of their own, as nobody,
# stopped with everything they and the test started.   Source it from a bash script:
#
#   . tests/compositors/compositors.sh
#
# The compositor runs as nobody (sway and KWin refuse root) in a private mount and network
# namespace, so that its Xwayland takes a display number no one else sees (a /tmp of its
# own, with the X sockets and lock files; no abstract sockets shared with the machine), with
# its own HOME, XDG_RUNTIME_DIR (mode 0700) and D-Bus buses (private sockets in that runtime
# folder, a configuration of our own that activates no services). The calling script stays root and
# reaches the namespace through nsenter. Run as another user than root, everything runs as
# that user without the namespace (and with no Xwayland, whose display number it could not
# keep private).
#
# Functions (each failure ends the script through comp_fail with a clear message):
#
#   comp_start NAME [--outputs N] [--size WxH] [--xwayland]
#       Starts NAME (sway, kwin, gnome or weston) with N outputs (default 1) of WxH device
#       pixels (default 1280x720) and waits, 60 s at most, until it answers. Sets:
#         comp_name      NAME
#         comp_work      a scratch folder (mode 0755, under /var/tmp: the namespace has a /tmp
#                        of its own) that is removed at the end
#         comp_runtime   XDG_RUNTIME_DIR of the compositor and its clients
#         comp_wayland   the WAYLAND_DISPLAY socket name
#         comp_x11       DISPLAY of its Xwayland (":N"), empty without --xwayland
#         comp_session_bus  DBUS_SESSION_BUS_ADDRESS of the compositor's session bus
#         comp_width comp_height comp_outputs  what was asked
#       sway: WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman; further
#         outputs through `swaymsg create_output`; Xwayland unless --xwayland is left out.
#         A long-lived `wtype -s 3600000 -k F24` keeps a keyboard on the seat.
#       kwin: a plain copy of kwin_wayland (the installed one carries a file capability a
#         container cannot grant), KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 and
#         KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1, --virtual --output-count N,
#         --no-lockscreen; its session bus is the private one (no dbus-run-session needed).
#         A long-lived `comp-fake-input hold` keeps a pointer and a keyboard on the seat (KWin
#         draws no pointer while there is no pointer device).
#       gnome: gnome-shell --headless --wayland --unsafe-mode, one --virtual-monitor WxH per
#         output, a private system bus as well; the overview that opens once the start-up
#         animation is over is hidden through org.gnome.Shell.Eval, the hot corner turned
#         off, and one org.gnome.Mutter.RemoteDesktop session opened for comp_key.
#       weston: one output only; X11 backend on a private Xvfb (weston 10's headless
#         backend gives the seat no keyboard, so no key could reach a client), pixman
#         renderer, no panel; --debug, so that weston-screenshooter may read its pixels.
#   comp_stop
#       Ends every process in the compositor's namespace (SIGTERM, SIGKILL after 5 s; KWin
#       ignores SIGTERM and gets SIGKILL), every process started with comp_spawn, and removes
#       comp_work. Runs by itself when the script exits (trap on EXIT, INT and TERM); more
#       commands for that moment are added with comp_at_exit.
#   comp_at_exit COMMAND
#       Runs COMMAND (a string, eval'ed) at the script's exit, before comp_stop's work.
#   comp_install FILE [NAME]
#       Copies FILE (a program) into comp_work/bin, where nobody can run it; prints its path.
#   comp_run COMMAND...
#       Runs COMMAND in the namespace as the compositor's user, with a clean environment:
#       PATH, HOME, XDG_RUNTIME_DIR, WAYLAND_DISPLAY, DISPLAY (when Xwayland runs),
#       DBUS_SESSION_BUS_ADDRESS, XDG_SESSION_TYPE=wayland. Use `comp_run env VAR=VALUE
#       COMMAND` for more variables or `env -u DISPLAY`. In the foreground; in the
#       background use comp_spawn.
#   comp_spawn VAR LOG COMMAND...
#       comp_run COMMAND in the background, its output in comp_work/LOG.log (shown by
#       comp_fail), its process id in the variable VAR: the command's own process (nsenter,
#       setpriv and env exec one another), a child of the calling shell, so `wait` gives its
#       exit status and /proc/PID is the command's. Stopped by comp_stop.
#   comp_wait_for WHAT SECONDS COMMAND...
#       Runs COMMAND every 0.1 s until it succeeds; after SECONDS on the clock fails with
#       "WHAT: not within SECONDS s" (a bound for a broken set-up, never a measure of speed).
#   comp_within SECONDS COMMAND...
#       The same, with a status instead of a failure: 0 once COMMAND succeeded, 1 when
#       SECONDS went by first.
#   comp_wait_exit PID SECONDS [WHAT]
#       Waits until the process PID (a child of this shell, as comp_spawn makes) ends; sets
#       comp_status to its exit status. Fails with "WHAT: not within SECONDS s" when it is
#       still running after SECONDS.
#   comp_key KEY...
#       Presses the keys in order and releases them in reverse (one key, or a chord such as
#       `comp_key Control_L Alt_L t`). KEY is an X keysym name of comp_key_codes. sway:
#       wtype; kwin: org_kde_kwin_fake_input (comp-fake-input); gnome:
#       org.gnome.Mutter.RemoteDesktop (one session from the start to the end, fed through a
#       pipe by comp-dbus.py gnome-input); weston: xdotool on its Xvfb.
#   comp_pointer_to X Y
#       Moves the pointer to X,Y of the layout (kwin: fake input; weston: xdotool; gnome:
#       relative moves from far up and left). Fails on sway, which has no pointer here.
#   comp_click X Y
#       A left click at X,Y of the layout (kwin, gnome, weston, as comp_pointer_to).
#   comp_screenshot FILE [--cursor]
#       The whole layout, all outputs, as a binary PPM in FILE. sway: grim; kwin:
#       org.kde.KWin.ScreenShot2; gnome: org.gnome.Shell.Screenshot; weston:
#       weston-screenshooter. --cursor asks for the pointer to be drawn in (grim -c, KWin's
#       include-cursor, GNOME's include_cursor): GNOME and KWin draw it; weston's pictures
#       showed no pointer here, and sway has no pointer at all.
#   comp_picture_size FILE
#       "WIDTH HEIGHT" of a PPM.
#   comp_colours FILE [X Y W H]
#       The colours of a PPM (or of a rectangle of it), most frequent first, one
#       "COUNT R G B" line each.
#   comp_odd_box FILE X Y W H
#       Where the rectangle of a PPM is not its most frequent colour: "N pixels of other
#       colours within X,Y WxH", or "all one colour".
#   comp_add_output / comp_remove_output NAME
#       sway: create_output (prints the new output's name) and `output NAME disable`; sway
#       1.7 fails to disable a headless output ("Failed to commit output" in its log, the
#       output stays) and has no unplug. kwin: an output turned off through
#       kde_output_management_v2 (comp-kde-outputs), which takes its wl_output away, and the
#       first one turned off turned on again (KWin's virtual backend makes no new outputs).
#       comp_remove_output fails when the output is still there after 10 s.
#   comp_output_names
#       The names of the outputs that are on, one a line: sway in the layout's order, kwin in
#       its own (Virtual-0, Virtual-1, ...); gnome and weston "output-N".
#   comp_skip MESSAGE...
#       Prints "SKIP: MESSAGE" and exits with 77 (the test did not run: the machine cannot give
#       it what it needs, as KWin 6 without OpenGL gives no screenshots).
#   comp_fail MESSAGE...
#       Prints "FAIL: MESSAGE", the last lines of every comp_work/*.log and the state of every
#       process of the namespace (comp_describe_processes), exits 1.
#
# The helper programs (comp-fake-input, comp-window, comp-kde-outputs) are built by CMake;
# their folder comes from SORVEL_COMPOSITOR_TOOLS (the tests' environment sets it). comp-window is a plain
# xdg_toplevel of one grey (0x80,0x80,0x80, not a colour of the wheel) that prints
# "keyboard-enter", "keyboard-leave" and "key CODE pressed|released" lines:
#   comp_spawn window_pid window "$(comp_install "$SORVEL_COMPOSITOR_TOOLS/comp-window")"
#
# Needs: unshare, nsenter, setpriv (util-linux), dbus-daemon, python3 with gi (Gio,
# GdkPixbuf) for kwin and gnome, and the compositor's own tools.

comp_name=""
comp_work=""
comp_runtime=""
comp_home=""
comp_wayland=""
comp_x11=""
comp_session_bus=""
comp_system_bus=""
comp_width=1280
comp_height=720
comp_status=""    # set by comp_wait_exit
comp_outputs=1
comp_ns_pid=""       # a process in the namespace (its holder), as seen from here
comp_main_pid=""     # the process that starts the compositor
comp_xvfb_display="" # weston's Xvfb
comp_added=0
comp_spawned=()
comp_exit_hooks=()
comp_as_user=()
comp_self_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
comp_python=/usr/bin/python3

comp_fail() {
    echo "FAIL: $*" >&2
    local log
    if [ -n "$comp_work" ]; then
        for log in "$comp_work"/*.log; do
            [ -f "$log" ] || continue
            echo "--- $(basename "$log") (last lines)" >&2
            tail -n 25 "$log" >&2
        done
    fi
    comp_describe_compositor >&2
    comp_describe_processes >&2
    exit 1
}

# What the compositor itself says it shows, where it can be asked: GNOME Shell's windows
# (title, frame, fullscreen, monitor, stacking layer, shown) and its overview.
comp_describe_compositor() {
    [ "$comp_name" = gnome ] && [ -n "$comp_main_pid" ] || return 0
    echo "--- GNOME Shell's windows, bottom to top"
    # A shell that does not answer must not end the report (pipefail).
    comp_gnome_eval "global.get_window_actors().map(a => { const w = a.meta_window;
        const r = w.get_frame_rect(); return w.get_title() + ' ' + r.x + ',' + r.y + ' ' +
        r.width + 'x' + r.height + ' fullscreen=' + w.is_fullscreen() + ' monitor=' +
        w.get_monitor() + ' layer=' + w.get_layer() + ' shown=' + a.visible; }).join('; ') +
        '; overview shown=' + Main.overview.visible" 2>&1 | cut -c1-2000 || true
}

# Every process of the namespace: its state, where in the kernel it waits, its command, and
# with gdb at hand the calls its threads are in, so that a failure shows who waited on whom.
comp_describe_processes() {
    local pid
    for pid in $(comp_namespace_pids); do
        [ -r "/proc/$pid/stat" ] || continue
        echo "--- process $pid $(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" \
            "$(cat "/proc/$pid/wchan" 2>/dev/null): $(tr '\0' ' ' <"/proc/$pid/cmdline" | cut -c1-120)"
        if command -v gdb >/dev/null; then
            # head may close the pipe early: under pipefail that must not end the report.
            timeout 20 gdb -batch -p "$pid" -ex 'thread apply all bt 12' 2>/dev/null |
                grep -E '^(#|Thread)' | cut -c1-160 | head -n 40 || true
        fi
    done
}

comp_at_exit() { comp_exit_hooks+=("$1"); }

# The test cannot run here: says why on a "SKIP:" line and exits with 77 (its processes are
# stopped as at any exit), which CTest counts as skipped.
comp_skip() {
    echo "SKIP: $*"
    exit 77
}

comp_gone() { ! kill -0 "$1" 2>/dev/null; }

comp_wait_for() {
    local what=$1 seconds=$2
    shift 2
    comp_within "$seconds" "$@" || comp_fail "$what: not within $seconds s"
}

# Runs COMMAND every 0.1 s until it succeeds (status 0) or SECONDS have gone by on the clock,
# however long each try takes (status 1).
comp_within() {
    local seconds=$1 deadline
    shift
    deadline=$((SECONDS + seconds))
    while :; do
        "$@" && return 0
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

comp_wait_exit() {
    local pid=$1 seconds=$2 what=${3:-process $1 ending}
    comp_status=""
    comp_within "$seconds" comp_gone "$pid" || comp_fail "$what: not within $seconds s"
    comp_status=0
    wait "$pid" || comp_status=$?
}

# --- Running things in the namespace ---------------------------------------------------------

comp_env() {
    local vars=(PATH=/usr/bin:/bin HOME="$comp_home" XDG_RUNTIME_DIR="$comp_runtime"
                XDG_SESSION_TYPE=wayland DBUS_SESSION_BUS_ADDRESS="$comp_session_bus")
    if [ -n "$comp_wayland" ]; then vars+=(WAYLAND_DISPLAY="$comp_wayland"); fi
    if [ -n "$comp_x11" ]; then vars+=(DISPLAY="$comp_x11"); fi
    if [ -n "$comp_system_bus" ]; then vars+=(DBUS_SYSTEM_BUS_ADDRESS="$comp_system_bus"); fi
    printf '%s\n' "${vars[@]}"
}

# The command line that runs COMMAND as comp_run does, in the array comp_cmd.
comp_command() {
    local vars=()
    mapfile -t vars < <(comp_env)
    comp_cmd=()
    if [ -n "$comp_ns_pid" ]; then comp_cmd=(nsenter -t "$comp_ns_pid" -m -n); fi
    # Ends with the test: a test killed by its time limit leaves nothing running.
    comp_cmd+=("${comp_as_user[@]}" --pdeathsig KILL env -i "${vars[@]}" "$@")
}

comp_run() {
    local comp_cmd
    comp_command "$@"
    "${comp_cmd[@]}"
}

comp_spawn() {
    local var=$1 log=$2 comp_cmd
    shift 2
    comp_command "$@"
    # A simple command in the background: its process is the command's own, all the way
    # down (nsenter, setpriv and env each exec the next).
    "${comp_cmd[@]}" >"$comp_work/$log.log" 2>&1 &
    printf -v "$var" '%s' "$!"
    comp_spawned+=("$!")
}

comp_install() {
    local file=$1 name=${2:-$(basename "$1")}
    [ -f "$file" ] || comp_fail "no program at $file (build it first)"
    install -D -m 0755 "$file" "$comp_work/bin/$name"
    echo "$comp_work/bin/$name"
}

comp_tool() {
    local dir=${SORVEL_COMPOSITOR_TOOLS:-}
    [ -n "$dir" ] && [ -x "$dir/$1" ] ||
        comp_fail "the helper $1 is not built (SORVEL_COMPOSITOR_TOOLS=${dir:-unset})"
    if [ ! -x "$comp_work/bin/$1" ]; then comp_install "$dir/$1" >/dev/null; fi
    echo "$comp_work/bin/$1"
}

comp_dbus_install() {
    if [ ! -f "$comp_work/bin/comp-dbus.py" ]; then
        install -D -m 0644 "$comp_self_dir/comp-dbus.py" "$comp_work/bin/comp-dbus.py"
    fi
}

comp_dbus_tool() {
    comp_dbus_install
    comp_run "$comp_python" "$comp_work/bin/comp-dbus.py" "$@"
}

# --- Start and stop --------------------------------------------------------------------------

# Processes whose mount namespace is the compositor's.
comp_namespace_pids() {
    [ -n "$comp_ns_pid" ] || return 0
    local ns proc pid
    ns=$(readlink "/proc/$comp_ns_pid/ns/mnt" 2>/dev/null) || return 0
    for proc in /proc/[0-9]*; do
        pid=${proc#/proc/}
        [ "$pid" = "$comp_ns_pid" ] && continue
        if [ "$(readlink "$proc/ns/mnt" 2>/dev/null)" = "$ns" ]; then echo "$pid"; fi
    done
}

comp_kill_all() {
    local signal=$1 pid
    for pid in "${comp_spawned[@]}"; do kill "-$signal" "$pid" 2>/dev/null || true; done
    for pid in $(comp_namespace_pids); do kill "-$signal" "$pid" 2>/dev/null || true; done
}

comp_end_all() {
    local i left pid
    # KWin ignores SIGTERM: it is killed outright, and its clients with it.
    if [ "$comp_name" = kwin ]; then comp_kill_all KILL; else comp_kill_all TERM; fi
    for ((i = 0; i < 50; i++)); do
        left=$(comp_namespace_pids)
        for pid in "${comp_spawned[@]}"; do
            if kill -0 "$pid" 2>/dev/null; then left+=" $pid"; fi
        done
        [ -z "${left// /}" ] && break
        sleep 0.1
    done
    comp_kill_all KILL
    if [ -n "$comp_ns_pid" ]; then kill -KILL "$comp_ns_pid" 2>/dev/null || true; fi
    wait || true
}

comp_stop() {
    local hook
    for hook in "${comp_exit_hooks[@]}"; do eval "$hook" || true; done
    comp_exit_hooks=()
    if [ -n "$comp_main_pid" ] || [ "${#comp_spawned[@]}" -gt 0 ]; then
        # The shell's own notes of jobs ended by a signal ("Killed") say nothing here.
        { comp_end_all || true; } 2>/dev/null
    fi
    comp_spawned=()
    comp_main_pid=""
    comp_ns_pid=""
    if [ -n "$comp_work" ]; then rm -rf "$comp_work"; fi
    comp_work=""
}

comp_trap() {
    local status=$?
    trap - EXIT INT TERM
    comp_stop
    exit "$status"
}

# The config of a private bus: anyone of this user may own and call anything; nothing is
# started on demand.
comp_bus_config() {
    cat <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$1</type>
  <listen>unix:path=$2</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
}

comp_has_socket() { [ -S "$comp_runtime/$1" ]; }
comp_has_file() { [ -s "$comp_runtime/$1" ]; }

# Hands a line to the GNOME input session and waits until it is handled.
comp_gnome_input() {
    comp_gnome_inputs=$((comp_gnome_inputs + 1))
    # shellcheck disable=SC2016 # the inner shell's own arguments
    comp_run sh -c 'echo "$1" >"$2"' sh "$*" "$comp_runtime/input"
    comp_wait_for "GNOME Shell taking the input $*" 30 comp_gnome_input_done
}
comp_gnome_input_done() { [ "$(comp_run cat "$comp_runtime/input-done")" -ge "$comp_gnome_inputs" ]; }

comp_find_x11() {
    local sockets
    sockets=$(comp_run sh -c 'ls /tmp/.X11-unix 2>/dev/null' | sed -n 's/^X\([0-9]*\)$/\1/p' |
        head -n1)
    [ -n "$sockets" ] || return 1
    comp_x11=":$sockets"
}

comp_start() {
    local name=$1 xwayland=0 debug=1 size
    shift
    while [ $# -gt 0 ]; do
        case $1 in
        --outputs) comp_outputs=$2; shift 2 ;;
        --size) size=$2; comp_width=${size%x*}; comp_height=${size#*x}; shift 2 ;;
        --xwayland) xwayland=1; shift ;;
        *) comp_fail "comp_start: unknown option $1" ;;
        esac
    done
    case $name in sway | kwin | gnome | weston) ;; *) comp_fail "comp_start: no compositor $name" ;; esac
    [ -z "$comp_work" ] || comp_fail "comp_start: $comp_name still runs (comp_stop first)"
    comp_name=$name
    comp_wayland=""
    comp_x11=""
    comp_system_bus=""
    comp_added=0
    trap comp_trap EXIT INT TERM

    # Not under /tmp, which the namespace has of its own.
    comp_work=$(mktemp -d "/var/tmp/sorvel-comp-$name.XXXXXX")
    chmod 0755 "$comp_work"
    comp_runtime=$comp_work/runtime
    comp_home=$comp_work/home
    mkdir -m 0700 "$comp_runtime" "$comp_home"
    mkdir -m 0755 "$comp_work/bin"
    if [ "$(id -u)" -eq 0 ]; then
        chown nobody:nogroup "$comp_runtime" "$comp_home"
        comp_as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
        # The holder: keeps the namespace (a /tmp of its own) while processes come and go in
        # it, and ends with this script.
        setpriv --pdeathsig KILL unshare --mount --net --propagation private \
            sh -c 'mount -t tmpfs -o mode=1777 tmpfs /tmp && mkdir -m 1777 /tmp/.X11-unix &&
                exec sleep infinity' \
            >"$comp_work/namespace.log" 2>&1 &
        comp_ns_pid=$!
        comp_wait_for "the private namespace" 10 comp_namespace_ready
    else
        comp_as_user=(setpriv)
        if [ "$xwayland" -eq 1 ]; then comp_fail "Xwayland in a test needs root (a private namespace)"; fi
    fi

    comp_session_bus=unix:path=$comp_runtime/bus
    comp_bus_config session "$comp_runtime/bus" >"$comp_work/session-bus.conf"
    comp_spawn comp_bus_pid session-bus dbus-daemon --nofork --nopidfile \
        --config-file="$comp_work/session-bus.conf"
    comp_wait_for "the session bus" 10 comp_has_socket bus

    case $name in
    sway) comp_start_sway "$xwayland" ;;
    kwin) comp_start_kwin "$xwayland" ;;
    gnome) comp_start_gnome "$xwayland" ;;
    weston) comp_start_weston "$xwayland" "$debug" ;;
    esac
}

comp_namespace_ready() {
    [ "$(readlink "/proc/$comp_ns_pid/ns/mnt" 2>/dev/null)" != "$(readlink /proc/self/ns/mnt)" ] &&
        nsenter -t "$comp_ns_pid" -m sh -c 'test -d /tmp/.X11-unix && grep -q " /tmp tmpfs " /proc/mounts'
}

comp_alive() {
    kill -0 "$comp_main_pid" 2>/dev/null ||
        comp_fail "$comp_name ended during its start"
}

comp_ready_socket() { comp_alive && comp_has_socket "$comp_wayland"; }

# --- sway ------------------------------------------------------------------------------------

comp_swaymsg() {
    local sock
    sock=$(find "$comp_runtime" -maxdepth 1 -name 'sway-ipc.*.sock' -type s | head -n1)
    [ -n "$sock" ] || comp_fail "sway's IPC socket is missing"
    comp_run env SWAYSOCK="$sock" swaymsg "$@"
}

comp_sway_has_ipc() {
    comp_alive
    [ -n "$(find "$comp_runtime" -maxdepth 1 -name 'sway-ipc.*.sock' -type s)" ] &&
        [ -n "$(find "$comp_runtime" -maxdepth 1 -name 'wayland-*' -type s)" ]
}

comp_start_sway() {
    local xwayland=$1 i
    {
        # Every output sway makes, the ones create_output adds too, side by side.
        for ((i = 1; i <= comp_outputs + 8; i++)); do
            echo "output HEADLESS-$i mode ${comp_width}x${comp_height} position $(((i - 1) * comp_width)) 0"
        done
        if [ "$xwayland" -eq 1 ]; then echo 'xwayland enable'; else echo 'xwayland disable'; fi
        # No bar, no background program: nothing runs that the test did not ask for.
        echo 'default_border none'
    } >"$comp_work/sway.conf"
    comp_spawn comp_main_pid sway env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman sway -c "$comp_work/sway.conf"
    comp_wait_for "sway opening its sockets" 60 comp_sway_has_ipc
    comp_wayland=$(basename "$(find "$comp_runtime" -maxdepth 1 -name 'wayland-*' -type s | head -n1)")
    for ((i = 1; i < comp_outputs; i++)); do comp_swaymsg create_output >/dev/null; done
    comp_wait_for "sway showing $comp_outputs outputs" 30 comp_sway_outputs_are "$comp_outputs"
    # A keyboard on the seat from the start, as on a desktop: wtype makes its virtual keyboard
    # and then sleeps (it is stopped long before it would type). Without it the seat has a
    # keyboard only while a wtype runs, and sway moves no keyboard focus back when the next
    # one comes.
    comp_spawn comp_keyboard_pid keyboard wtype -s 3600000 -k F24
    comp_wait_for "the seat's keyboard" 30 comp_sway_has_keyboard
    if [ "$xwayland" -eq 1 ]; then
        comp_wait_for "sway's Xwayland" 60 comp_find_x11
    fi
}

comp_sway_has_keyboard() {
    comp_swaymsg -r -t get_inputs | grep -q '"type": "keyboard"'
}

comp_sway_outputs_are() {
    [ "$(comp_output_names | wc -l)" -eq "$1" ]
}

comp_json() { "$comp_python" -c "import json,sys; d=json.load(sys.stdin); $1"; }

comp_add_output() {
    local before after
    case $comp_name in
    sway) ;;
    kwin)
        # The first output KWin has turned off comes back.
        after=$(comp_run "$(comp_tool comp-kde-outputs)" list | awk '$2 == "disabled" { print $1; exit }')
        [ -n "$after" ] || comp_fail "no output of KWin's is off, to be turned on again"
        comp_run "$(comp_tool comp-kde-outputs)" enable "$after" 1 ||
            comp_fail "KWin did not turn $after on"
        echo "$after"
        return 0 ;;
    *) comp_fail "adding an output is not possible on $comp_name" ;;
    esac
    before=$(comp_output_names)
    comp_swaymsg create_output >/dev/null
    comp_added=$((comp_added + 1))
    for _ in $(seq 100); do
        after=$(comp_output_names)
        if [ "$after" != "$before" ]; then break; fi
        sleep 0.1
    done
    comm -13 <(sort <<<"$before") <(sort <<<"$after") | head -n1
}

comp_remove_output() {
    case $comp_name in
    sway) comp_swaymsg output "$1" disable >/dev/null ;;
    kwin)
        comp_run "$(comp_tool comp-kde-outputs)" enable "$1" 0 ||
            comp_fail "KWin did not turn $1 off" ;;
    *) comp_fail "removing an output is not possible on $comp_name" ;;
    esac
    comp_wait_for "$comp_name taking the output $1 away" 10 comp_no_output "$1"
}

comp_no_output() { ! comp_output_names | grep -qx "$1"; }

comp_output_names() {
    case $comp_name in
    sway)
        comp_swaymsg -r -t get_outputs | comp_json '
for o in sorted((o for o in d if o.get("active")), key=lambda o: (o["rect"]["x"], o["rect"]["y"])):
    print(o["name"])' ;;
    kwin)
        comp_run "$(comp_tool comp-kde-outputs)" list | awk '$2 == "enabled" { print $1 }' ;;
    *)
        for ((i = 1; i <= comp_outputs; i++)); do echo "output-$i"; done ;;
    esac
}

# --- KWin ------------------------------------------------------------------------------------

comp_start_kwin() {
    local xwayland=$1 args
    cp /usr/bin/kwin_wayland "$comp_work/bin/kwin_wayland"
    comp_wayland=wayland-sorvel
    args=(--virtual --output-count "$comp_outputs" --width "$comp_width" --height "$comp_height"
          --socket "$comp_wayland" --no-lockscreen --no-global-shortcuts)
    if [ "$xwayland" -eq 1 ]; then args+=(--xwayland); fi
    comp_spawn comp_main_pid kwin env KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
        XCURSOR_THEME=Adwaita XCURSOR_SIZE=24 \
        "$comp_work/bin/kwin_wayland" "${args[@]}"
    comp_wait_for "KWin opening its socket" 60 comp_ready_socket
    comp_wait_for "KWin on the session bus" 60 comp_dbus_has_name org.kde.KWin
    # A pointer and a keyboard on the seat from the start, as on a desktop: each fake input
    # client's devices last as long as it does, and KWin draws no pointer while there is no
    # pointer device.
    comp_spawn comp_fake_devices_pid fake-devices "$(comp_tool comp-fake-input)" hold
    # KWin makes the X sockets before it starts Xwayland: ready is when its window manager
    # is on the X server.
    if [ "$xwayland" -eq 1 ]; then comp_wait_for "KWin's Xwayland and its window manager" 60 comp_x11_managed; fi
}

comp_x11_managed() {
    comp_find_x11 &&
        comp_run timeout 10 xprop -display "$comp_x11" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null |
        grep -q 'window id'
}

comp_dbus_has_name() {
    comp_alive
    comp_run gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

# --- GNOME Shell -----------------------------------------------------------------------------

comp_start_gnome() {
    local xwayland=$1 args i
    comp_system_bus=unix:path=$comp_runtime/system-bus
    comp_bus_config system "$comp_runtime/system-bus" >"$comp_work/system-bus.conf"
    comp_spawn comp_system_bus_pid system-bus dbus-daemon --nofork --nopidfile \
        --config-file="$comp_work/system-bus.conf"
    comp_wait_for "the private system bus" 10 comp_has_socket system-bus
    comp_wayland=wayland-sorvel
    args=(--headless --wayland --unsafe-mode --wayland-display "$comp_wayland" --sm-disable)
    [ "$xwayland" -eq 1 ] || args+=(--no-x11)
    for ((i = 0; i < comp_outputs; i++)); do
        args+=(--virtual-monitor "${comp_width}x${comp_height}")
    done
    comp_spawn comp_main_pid gnome-shell env GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
        gnome-shell "${args[@]}"
    comp_wait_for "GNOME Shell opening its socket" 90 comp_ready_socket
    comp_wait_for "GNOME Shell on the session bus" 90 comp_dbus_has_name org.gnome.Shell.Screenshot
    comp_wait_for "GNOME Shell's overview hidden and its hot corner off" 90 comp_gnome_hide_overview
    # One remote desktop session for keys and pointer, from now to the end.
    comp_run mkfifo -m 0600 "$comp_runtime/input"
    comp_dbus_install
    comp_spawn comp_input_pid gnome-input "$comp_python" "$comp_work/bin/comp-dbus.py" \
        gnome-input "$comp_runtime/input" "$comp_runtime/input-done"
    comp_wait_for "GNOME Shell's remote desktop session" 30 comp_has_file input-done
    comp_gnome_inputs=0
    # Its start moves the keyboard focus about: the first window mapped from now on has it.
    sleep 1
    if [ "$xwayland" -eq 1 ]; then comp_wait_for "GNOME Shell's Xwayland" 60 comp_find_x11; fi
}

comp_gnome_eval() {
    comp_run gdbus call --timeout 20 --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Eval "$1"
}

# The shell opens the overview once its start-up animation is over: it is hidden after that,
# and is hidden when it stays so for a second.
comp_gnome_hide_overview() {
    comp_alive
    comp_gnome_eval 'Main.layoutManager._startingUp' 2>/dev/null | grep -q "(true, 'false')" ||
        return 1
    # The hot corner would open the overview over everything whenever a test moves the
    # pointer to the top left.
    comp_gnome_eval "new imports.gi.Gio.Settings({schema_id: 'org.gnome.desktop.interface'})
        .set_boolean('enable-hot-corners', false)" >/dev/null 2>&1 || return 1
    comp_gnome_eval 'Main.overview.hide(); Main.overview.visible' >/dev/null 2>&1 || return 1
    sleep 1
    comp_gnome_eval 'Main.overview.visible || Main.overview.animationInProgress' 2>/dev/null |
        grep -q "(true, 'false')"
}

# --- weston ----------------------------------------------------------------------------------

comp_start_weston() {
    local xwayland=$1 debug=$2 args
    [ "$comp_outputs" -eq 1 ] || comp_fail "weston here has one output only"
    # weston's window on an Xvfb of its own, in the namespace.
    comp_spawn comp_xvfb_pid xvfb Xvfb :1 -screen 0 "${comp_width}x${comp_height}x24" \
        -nolisten tcp -noreset
    comp_xvfb_display=:1
    comp_wait_for "weston's Xvfb" 30 comp_xvfb_ready
    comp_wayland=wayland-sorvel
    args=(--backend=x11-backend.so --use-pixman --width="$comp_width" --height="$comp_height"
          --socket="$comp_wayland" --idle-time=0 --config="$comp_work/weston.ini")
    if [ "$debug" -eq 1 ]; then args+=(--debug); fi
    if [ "$xwayland" -eq 1 ]; then args+=(--xwayland); fi
    # No panel and no clock: the desktop is plain, and nothing but the test's clients runs.
    printf '[core]\nidle-time=0\n[shell]\npanel-position=none\nlocking=false\n' \
        >"$comp_work/weston.ini"
    comp_spawn comp_main_pid weston env DISPLAY="$comp_xvfb_display" weston "${args[@]}"
    comp_wait_for "weston opening its socket" 60 comp_ready_socket
    if [ "$xwayland" -eq 1 ]; then comp_x11=""; comp_wait_for "weston's Xwayland" 60 comp_find_weston_x11; fi
}

comp_xvfb_ready() {
    comp_run sh -c 'test -S /tmp/.X11-unix/X1'
}

comp_find_weston_x11() {
    local n
    n=$(comp_run sh -c 'ls /tmp/.X11-unix' | sed -n 's/^X\([0-9]*\)$/\1/p' | grep -vx 1 | head -n1)
    [ -n "$n" ] || return 1
    comp_x11=":$n"
}

comp_xdotool() { comp_run env DISPLAY="$comp_xvfb_display" xdotool "$@"; }

# --- Input -----------------------------------------------------------------------------------

# Linux input key codes of the keysym names the tests use.
declare -A comp_key_codes=(
    [Escape]=1 [1]=2 [2]=3 [3]=4 [4]=5 [5]=6 [6]=7 [7]=8 [8]=9 [9]=10 [0]=11 [Tab]=15
    [q]=16 [w]=17 [e]=18 [r]=19 [t]=20 [y]=21 [u]=22 [i]=23 [o]=24 [p]=25 [Return]=28
    [Control_L]=29 [a]=30 [s]=31 [d]=32 [f]=33 [g]=34 [h]=35 [j]=36 [k]=37 [l]=38
    [Shift_L]=42 [z]=44 [x]=45 [c]=46 [v]=47 [b]=48 [n]=49 [m]=50 [Shift_R]=54 [Alt_L]=56
    [space]=57 [F1]=59 [F2]=60 [F10]=68 [F12]=88 [Control_R]=97 [Alt_R]=100 [F24]=194
)

comp_key() {
    local key codes=() args=()
    for key in "$@"; do
        [ -n "${comp_key_codes[$key]:-}" ] || comp_fail "comp_key: no code for the key $key"
        codes+=("${comp_key_codes[$key]}")
    done
    case $comp_name in
    sway)
        # wtype's keyboard sends the modifiers' state only for its -M and -m: the keys before
        # the last are held as modifiers that way, the last one typed.
        local mods=() mod last=${*: -1}
        for key in "${@:1:$#-1}"; do
            case $key in
            Shift_L | Shift_R) mod="shift" ;;
            Control_L | Control_R) mod="ctrl" ;;
            Alt_L | Alt_R) mod="alt" ;;
            *) comp_fail "comp_key on sway: $key is held only as a modifier" ;;
            esac
            mods+=("$mod")
        done
        for mod in "${mods[@]}"; do args+=(-M "$mod"); done
        args+=(-P "$last" -p "$last")
        for ((i = ${#mods[@]} - 1; i >= 0; i--)); do args+=(-m "${mods[i]}"); done
        comp_run wtype "${args[@]}" || comp_fail "wtype could not type $*" ;;
    kwin)
        comp_run "$(comp_tool comp-fake-input)" key "${codes[@]}" ||
            comp_fail "the fake input client could not type $*" ;;
    gnome)
        comp_gnome_input key "${codes[@]}" ;;
    weston)
        comp_xdotool key --clearmodifiers "$(IFS=+; echo "$*")" || comp_fail "xdotool could not type $*" ;;
    esac
}

comp_pointer_to() {
    case $comp_name in
    kwin) comp_run "$(comp_tool comp-fake-input)" motion "$1" "$2" ;;
    gnome) comp_gnome_input pointer "$1" "$2" ;;
    weston) comp_xdotool mousemove "$1" "$2" ;;
    *) comp_fail "there is no pointer to move on $comp_name" ;;
    esac
}

comp_click() {
    comp_pointer_to "$1" "$2"
    case $comp_name in
    kwin) comp_run "$(comp_tool comp-fake-input)" click ;;
    gnome) comp_gnome_input click ;;
    weston) comp_xdotool click 1 ;;
    esac
}

# --- Pixels ----------------------------------------------------------------------------------

comp_screenshot() {
    local file=$1 cursor=0 shot
    if [ "${2:-}" = --cursor ]; then cursor=1; fi
    shot=$comp_runtime/shot-$$-$RANDOM
    case $comp_name in
    sway)
        local grim=(grim -t ppm)
        if [ "$cursor" -eq 1 ]; then grim+=(-c); fi
        comp_run "${grim[@]}" - >"$file" 2>"$comp_work/grim.err" ;;
    kwin)
        comp_kwin_screenshots || comp_skip "KWin draws with QPainter here, having found no" \
            "render node for OpenGL (/dev/dri), and KWin 6 has no screenshot effect then: no" \
            "picture of its screen can be had"
        comp_dbus_tool kwin-shot "$cursor" >"$file" ;;
    gnome)
        comp_dbus_tool gnome-shot "$cursor" "$shot.png" >"$file" ;;
    weston)
        comp_dbus_install
        comp_run sh -c "mkdir -p '$shot' && cd '$shot' && weston-screenshooter >/dev/null 2>&1 &&
            '$comp_python' '$comp_work/bin/comp-dbus.py' png-to-ppm \"\$(ls '$shot'/*.png | head -n1)\"
            " >"$file"
        comp_run rm -rf "$shot" ;;
    esac
    [ -s "$file" ] || comp_fail "no screenshot from $comp_name"
}

# False only when KWin says its screenshot effect is not supported (KWin 5.27 draws with
# OpenGL on llvmpipe and has it; KWin 6 with QPainter, where there is no render node, does
# not). A question left unanswered counts for nothing: the screenshot is then tried.
comp_kwin_shots=""
comp_kwin_screenshots() {
    if [ -z "$comp_kwin_shots" ]; then
        case $(comp_run gdbus call --timeout 20 --session --dest org.kde.KWin --object-path \
            /Effects --method org.kde.kwin.Effects.isEffectSupported screenshot 2>/dev/null) in
        "(true,)") comp_kwin_shots=yes ;;
        "(false,)") comp_kwin_shots=no ;;
        *) return 0 ;;
        esac
    fi
    [ "$comp_kwin_shots" = yes ]
}

comp_colours() {
    "$comp_python" "$comp_self_dir/comp-dbus.py" colours "$@"
}

comp_odd_box() {
    "$comp_python" "$comp_self_dir/comp-dbus.py" odd-box "$@"
}

comp_picture_size() {
    "$comp_python" "$comp_self_dir/comp-dbus.py" size "$1"
}
