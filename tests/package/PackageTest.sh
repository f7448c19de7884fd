#!/usr/bin/env bash
# The Debian package, end to end: builds it from the build tree with CPack, unpacks it into a
# scratch root, checks what it holds and declares, then runs the unpacked program on a private
# Xvfb and ends it with SIGTERM, which must give exit status 0.
#
#   PackageTest.sh BUILD_DIR CPACK_COMMAND
#
# Exit status 77 (a skip) when a tool the test needs is missing.
set -euo pipefail

build_dir=$1
cpack=$2

for tool in dpkg-deb Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed"; exit 77; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sorvel-package.XXXXXX")
xvfb_pid=""
program_pid=""

# shellcheck source=../../scripts/lib/stop.sh
. "$(dirname "$0")/../../scripts/lib/stop.sh"
cleanup() {
    [ -n "$program_pid" ] && stop "$program_pid"
    [ -n "$xvfb_pid" ] && stop "$xvfb_pid"
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# --- Build and unpack -----------------------------------------------------------------------
if ! "$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" \
        >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    fail "cpack could not build the package"
fi
shopt -s nullglob
debs=("$scratch"/out/sorvel_*.deb)
shopt -u nullglob
[ "${#debs[@]}" -eq 1 ] || fail "expected one sorvel_*.deb, found ${#debs[@]}"
deb=${debs[0]}
echo "package: $(basename "$deb") ($(stat -c %s "$deb") bytes)"

root=$scratch/root
dpkg-deb -x "$deb" "$root"

# --- Files -----------------------------------------------------------------------------------
program=$root/usr/bin/sorvel
manpage=$root/usr/share/man/man6/sorvel.6
desktop=$root/usr/share/applications/sorvel.desktop
[ -x "$program" ] || fail "usr/bin/sorvel is missing or not executable"
[ -f "$manpage" ] || fail "usr/share/man/man6/sorvel.6 is missing"
[ -f "$desktop" ] || fail "usr/share/applications/sorvel.desktop is missing"
saver=$root/usr/share/xscreensaver/config/sorvel.xml
grep -q '<screensaver name="sorvel"' "$saver" 2>/dev/null ||
    fail "usr/share/xscreensaver/config/sorvel.xml is missing or does not describe sorvel"

for text in 'xautolock' 'swayidle' 'programs:' 'Unhandled Exception' 'OK to Resume?' '255'; do
    grep -qF -- "$text" "$manpage" || fail "the man page does not mention \"$text\""
done
if command -v man >/dev/null; then
    # groff's warnings (bad requests, unknown escapes) go to standard error.
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
               man --warnings -E UTF-8 -l -Tutf8 -Z "$manpage" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the man page does not format cleanly: $warnings"
fi

grep -qx 'Exec=sorvel' "$desktop" || fail "the desktop entry does not run sorvel"
grep -qx 'Type=Application' "$desktop" || fail "the desktop entry is not an application"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
fi

# --- Declared dependencies -------------------------------------------------------------------
control=$(dpkg-deb -f "$deb" Package Architecture Section Depends)
echo "$control"
depends=$(dpkg-deb -f "$deb" Depends)
for pkg in libsdl2-2.0-0 libpixman-1-0 libfreetype6 libfontconfig1 \
           fonts-liberation2 fonts-urw-base35 fonts-dejavu-core fonts-dejavu-extra; do
    # a whole package name, alone or with a version: "name" or "name (>= x)"
    echo ", $depends," | grep -qE ", ${pkg}( \([^)]*\))?," ||
        fail "Depends does not name $pkg: $depends"
done

# --- Run the unpacked program on a private Xvfb ----------------------------------------------
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do
    grep -q . "$scratch/display" 2>/dev/null && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; fail "Xvfb did not start"; }
    sleep 0.1
done
display=":$(head -n1 "$scratch/display")"
[ "$display" != ":" ] || fail "Xvfb reported no display number"

env -u WAYLAND_DISPLAY DISPLAY="$display" SDL_VIDEODRIVER=x11 "$program" \
    >"$scratch/program.log" 2>&1 &
program_pid=$!
# Ready once its window is on the screen; by then SDL has turned SIGTERM into a quit request.
if ! DISPLAY="$display" timeout 60 xdotool search --sync --onlyvisible --pid "$program_pid" \
        >/dev/null; then
    cat "$scratch/program.log" >&2
    fail "the unpacked program showed no window"
fi
sleep 1
kill -0 "$program_pid" 2>/dev/null || { cat "$scratch/program.log" >&2; fail "the program ended by itself"; }

kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=""
if [ "$status" -ne 0 ]; then
    cat "$scratch/program.log" >&2
    fail "the program ended with status $status on SIGTERM, expected 0"
fi
echo "the unpacked program ran on $display and ended with status 0 on SIGTERM"
