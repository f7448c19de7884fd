#!/usr/bin/env bash
# The Debian package, end to end: builds it twice from the source tree, in two fresh build
# trees at different paths with one SOURCE_DATE_EPOCH, and requires the same bytes; runs
# lintian on it and fails on any error or warning; checks the files it holds (copyright,
# compressed man pages and changelog, icons, metainfo, desktop entry, sorvel-idle with its user
# unit and autostart entry) and what it declares;
# then unpacks it into a scratch root, runs the program there on a private Xvfb and ends it
# with SIGTERM, which must give exit status 0.
#
#   PackageTest.sh SOURCE_DIR CMAKE_COMMAND CPACK_COMMAND
#
# Exit status 77 (a skip) when a tool the test needs is missing.
set -euo pipefail

source_dir=$1
cmake=$2
cpack=$3

for tool in dpkg-deb dpkg-parsechangelog lintian appstreamcli desktop-file-validate Xvfb \
            xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed"; exit 77; }
done

# The same moment for both builds; any fixed value would do.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-1766059200}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sorvel-package.XXXXXX")
xvfb_pid=""
program_pid=""

# shellcheck source=../../scripts/lib/stop.sh
. "$source_dir/scripts/lib/stop.sh"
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

# --- Build twice and compare -----------------------------------------------------------------
# build NAME: configures and builds a release tree under $scratch/NAME/ and makes the package
# in $scratch/NAME/out; prints the package's path.
build() {
    local dir=$scratch/$1
    mkdir -p "$dir"
    if ! { "$cmake" -S "$source_dir" -B "$dir/build-$1" -G Ninja -DCMAKE_BUILD_TYPE=Release \
               -DSORVEL_TESTS=OFF -DSORVEL_BENCH=OFF &&
           "$cmake" --build "$dir/build-$1" -j 4 &&
           "$cpack" -G DEB --config "$dir/build-$1/CPackConfig.cmake" -B "$dir/out"; } \
            >"$dir/build.log" 2>&1; then
        cat "$dir/build.log" >&2
        fail "could not build the package in $dir"
    fi
    shopt -s nullglob
    local debs=("$dir"/out/sorvel_*.deb)
    shopt -u nullglob
    [ "${#debs[@]}" -eq 1 ] || fail "expected one sorvel_*.deb in $dir/out, found ${#debs[@]}"
    echo "${debs[0]}"
}
deb=$(build first)
second=$(build second)
echo "package: $(basename "$deb") ($(stat -c %s "$deb") bytes)"
if ! cmp -s "$deb" "$second"; then
    # Say which member differs, and for the data which files.
    for member in $(ar t "$deb"); do
        cmp -s <(ar p "$deb" "$member") <(ar p "$second" "$member") ||
            echo "differs: $member" >&2
    done
    diff <(dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time) \
         <(dpkg-deb --fsys-tarfile "$second" | tar -tv --full-time) >&2 || true
    fail "two builds with SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH gave different packages"
fi
echo "two builds at different paths gave the same bytes"

# A packager's maintainer reaches both the Maintainer field and the changelog's trailer line,
# and their homepage the metainfo.
maintainer='A Packager <packager@example.org>'
homepage='https://example.org/sorvel?from=a&to=b'
if ! { "$cmake" -DSORVEL_PACKAGE_MAINTAINER="$maintainer" -DSORVEL_HOMEPAGE="$homepage" \
           "$scratch/second/build-second" &&
       "$cmake" --build "$scratch/second/build-second" -j 4 &&
       "$cpack" -G DEB --config "$scratch/second/build-second/CPackConfig.cmake" \
           -B "$scratch/second/own"; } >"$scratch/own.log" 2>&1; then
    cat "$scratch/own.log" >&2
    fail "could not build the package with a maintainer of its own"
fi
own=$(echo "$scratch"/second/own/sorvel_*.deb)
[ "$(dpkg-deb -f "$own" Maintainer)" = "$maintainer" ] ||
    fail "SORVEL_PACKAGE_MAINTAINER did not reach Maintainer: $(dpkg-deb -f "$own" Maintainer)"
dpkg-deb --fsys-tarfile "$own" | tar -xO ./usr/share/doc/sorvel/changelog.gz | zcat |
    grep -q "^ -- $maintainer  " || fail "SORVEL_PACKAGE_MAINTAINER did not reach the changelog"
dpkg-deb --fsys-tarfile "$own" | tar -xO ./usr/share/metainfo/org.sorvel.sorvel.metainfo.xml |
    grep -qF '<url type="homepage">https://example.org/sorvel?from=a&amp;to=b</url>' ||
    fail "SORVEL_HOMEPAGE did not reach the metainfo as XML text"

# --- lintian ---------------------------------------------------------------------------------
# Not even an information or pedantic tag: the package carries none today, and one that is
# wanted (as Debian's own packages carry it) is better overridden in the package by name.
if ! lintian -I --pedantic --fail-on error,warning,info,pedantic "$deb" \
        >"$scratch/lintian.log" 2>&1; then
    cat "$scratch/lintian.log" >&2
    fail "lintian reports tags"
fi
echo "lintian -I --pedantic: no tags"

# --- Declared fields -------------------------------------------------------------------------
dpkg-deb -f "$deb" Package Version Architecture Section Maintainer Depends
[ "$(dpkg-deb -f "$deb" Section)" = x11 ] || fail "Section is not x11"
depends=$(dpkg-deb -f "$deb" Depends)
# The program speaks X11 and Wayland itself: SDL is no longer among what it needs.
case ", $depends," in *libsdl2*) fail "Depends still names SDL: $depends" ;; esac
for pkg in libxcb1 libxcb-shm0 libxcb-randr0 libxcb-xkb1 libxkbcommon-x11-0 libxkbcommon0 \
           libwayland-client0 libsystemd0 libpixman-1-0 libfreetype6 libfontconfig1 \
           fonts-liberation2 fonts-urw-base35 fonts-dejavu-core fonts-dejavu-extra; do
    # a whole package name, alone or with a version: "name" or "name (>= x)"
    echo ", $depends," | grep -qE ", ${pkg}( \([^)]*\))?," ||
        fail "Depends does not name $pkg: $depends"
done
# The long description is the text as written, every character kept, in Debian's form: each
# line indented by one space, an empty line as " .".
expected=$(sed -e 's/^$/./' -e 's/^/ /' "$source_dir/packaging/description.txt")
actual=$(dpkg-deb -f "$deb" Description | tail -n +2)
[ "$actual" = "$expected" ] ||
    fail "the long description differs from packaging/description.txt:$(diff <(echo "$expected") <(echo "$actual"))"

# --- Files -----------------------------------------------------------------------------------
root=$scratch/root
dpkg-deb -x "$deb" "$root"
share=$root/usr/share
program=$root/usr/bin/sorvel
[ -x "$program" ] || fail "usr/bin/sorvel is missing or not executable"

# gz_is_reproducible FILE: gzip data with neither a file name nor a time in its header.
gz_is_reproducible() {
    local header
    gzip -t "$1" || return 1
    read -r -a header < <(od -An -tu1 -N8 "$1")
    # byte 3: flags (8 = a file name follows); bytes 4-7: the modification time
    [ $((header[3] & 8)) -eq 0 ] && [ "${header[4]}${header[5]}${header[6]}${header[7]}" = 0000 ]
}

# The copyright file is Debian's machine-readable format with the MIT (Expat) licence, its text
# that of LICENSE.
copyright=$share/doc/sorvel/copyright
[ -f "$copyright" ] || fail "usr/share/doc/sorvel/copyright is missing"
head -n1 "$copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file does not name the machine-readable format on its first line"
grep -qx 'Files: \*' "$copyright" || fail "the copyright file has no Files: * paragraph"
grep -qxE 'Copyright: [0-9]{4}(-[0-9]{4})? the Sorvel developers' "$copyright" ||
    fail "the copyright file does not name the Sorvel developers"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file does not give the Expat licence"
licence_text=$(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 |
               sed -e 's/^ //' -e 's/^\.$//')
[ "$licence_text" = "$(sed -n '/^Permission is hereby/,$p' "$source_dir/LICENSE")" ] ||
    fail "the licence text in the copyright file differs from LICENSE"

changelog=$share/doc/sorvel/changelog.gz
[ -f "$changelog" ] || fail "usr/share/doc/sorvel/changelog.gz is missing"
gz_is_reproducible "$changelog" || fail "changelog.gz is not compressed with gzip -n"
[ "$(zcat "$changelog" | dpkg-parsechangelog -l - -S Version)" = "$(dpkg-deb -f "$deb" Version)" ] ||
    fail "the changelog's latest version is not the package's"

manpage=$share/man/man6/sorvel.6.gz
[ -f "$manpage" ] || fail "usr/share/man/man6/sorvel.6.gz is missing"
gz_is_reproducible "$manpage" || fail "the man page is not compressed with gzip -n"
for text in 'xautolock' 'swayidle' 'programs:' 'Unhandled Exception' 'OK to Resume?' '255'; do
    zgrep -qF -- "$text" "$manpage" || fail "the man page does not mention \"$text\""
done
if command -v man >/dev/null; then
    # groff's warnings (bad requests, unknown escapes) go to standard error.
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
               man --warnings -E UTF-8 -l -Tutf8 -Z "$manpage" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the man page does not format cleanly: $warnings"
fi
if command -v mandoc >/dev/null; then
    lint=$(zcat "$manpage" | mandoc -Tlint -W warning 2>&1) ||
        fail "mandoc -Tlint: $lint"
fi

saver=$share/xscreensaver/config/sorvel.xml
grep -q '<screensaver name="sorvel"' "$saver" 2>/dev/null ||
    fail "usr/share/xscreensaver/config/sorvel.xml is missing or does not describe sorvel"

desktop=$share/applications/sorvel.desktop
[ -f "$desktop" ] || fail "usr/share/applications/sorvel.desktop is missing"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
for line in 'Exec=sorvel' 'Type=Application' 'Icon=sorvel'; do
    grep -qx "$line" "$desktop" || fail "the desktop entry has no line $line"
done

# png_size FILE: "WIDTHxHEIGHT" from the PNG's header chunk.
png_size() {
    local b
    read -r -a b < <(od -An -tu1 -j16 -N8 "$1")
    echo "$(( (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3] ))x$(( (b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7] ))"
}
icons=$share/icons/hicolor
grep -q '<svg' "$icons/scalable/apps/sorvel.svg" 2>/dev/null ||
    fail "usr/share/icons/hicolor/scalable/apps/sorvel.svg is missing or no SVG"
for size in 48 64 128 256; do
    png=$icons/${size}x${size}/apps/sorvel.png
    [ -f "$png" ] || fail "the ${size}x${size} icon is missing"
    [ "$(od -An -c -j1 -N3 "$png" | tr -d ' ')" = PNG ] || fail "$png is no PNG"
    [ "$(png_size "$png")" = "${size}x${size}" ] ||
        fail "the ${size}x${size} icon is $(png_size "$png")"
done

metainfo=$share/metainfo/org.sorvel.sorvel.metainfo.xml
[ -f "$metainfo" ] || fail "usr/share/metainfo/org.sorvel.sorvel.metainfo.xml is missing"
# The developer is named as AppStream 1.0 has it (Debian 13); the validator of AppStream 0.16
# (Debian 12) does not know that tag yet and says so, which is all it may say.
known='^$'
if appstreamcli --version | grep -qE 'version: 0\.'; then known='^I: [^ ]+ unknown-tag developer$'; fi
validated=yes
appstreamcli validate --pedantic --no-net "$metainfo" >"$scratch/appstream.log" 2>&1 || validated=no
issues=$(grep -E '^[EWIP]: ' "$scratch/appstream.log" | grep -vE "$known" || true)
if [ "$validated" = no ] || [ -n "$issues" ]; then
    cat "$scratch/appstream.log" >&2
    fail "appstreamcli validate --pedantic reports issues in the metainfo"
fi
grep -qF '<id>org.sorvel.sorvel</id>' "$metainfo" || fail "the metainfo's ID is not its file's name"
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ -f "$share/applications/$launchable" ] ||
    fail "the metainfo launches \"$launchable\", which the package does not hold"
echo "copyright, changelog, man page, desktop entry, icons and metainfo are in order"

# --- sorvel-idle: the program, its man page, the systemd user unit and the autostart entry ---
idle=$root/usr/bin/sorvel-idle
[ -x "$idle" ] || fail "usr/bin/sorvel-idle is missing or not executable"
for pkg in libsystemd0 libxcb-screensaver0; do
    echo ", $depends," | grep -qE ", ${pkg}( \([^)]*\))?," ||
        fail "Depends does not name $pkg, which sorvel-idle links: $depends"
done
idle_man=$share/man/man1/sorvel-idle.1.gz
[ -f "$idle_man" ] || fail "usr/share/man/man1/sorvel-idle.1.gz is missing"
gz_is_reproducible "$idle_man" || fail "sorvel-idle's man page is not compressed with gzip -n"
for text in 'ext_idle_notifier_v1' 'org_kde_kwin_idle' 'org.gnome.Mutter.IdleMonitor' \
            'MIT-SCREEN-SAVER' 'org.freedesktop.ScreenSaver' 'XScreenSaverSuspend' \
            'IsInhibited' 'enable \-\-now sorvel\-idle.service' '~/.config/autostart'; do
    zgrep -qF -- "$text" "$idle_man" || fail "sorvel-idle's man page does not mention \"$text\""
done
if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
               man --warnings -E UTF-8 -l -Tutf8 -Z "$idle_man" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "sorvel-idle's man page does not format cleanly: $warnings"
fi
if command -v mandoc >/dev/null; then
    lint=$(zcat "$idle_man" | mandoc -Tlint -W warning 2>&1) || fail "mandoc -Tlint: $lint"
fi

unit=$root/usr/lib/systemd/user/sorvel-idle.service
[ -f "$unit" ] || fail "usr/lib/systemd/user/sorvel-idle.service is missing"
for line in 'ExecStart=/usr/bin/sorvel-idle' 'PartOf=graphical-session.target' \
            'After=graphical-session.target' 'WantedBy=graphical-session.target' \
            'Documentation=man:sorvel-idle(1)'; do
    grep -qxF "$line" "$unit" || fail "the user unit has no line $line"
done
# Not enabled: the package makes no link into a target's wants.
if dpkg-deb -c "$deb" | grep -q 'wants/'; then fail "the package enables a unit"; fi
if command -v systemd-analyze >/dev/null; then
    # Checked as the user manager reads it, with the program it starts at its unpacked place.
    mkdir -m 0700 "$scratch/runtime"
    sed "s|^ExecStart=/usr/bin/sorvel-idle|ExecStart=$idle|" "$unit" >"$scratch/sorvel-idle.service"
    if ! XDG_RUNTIME_DIR=$scratch/runtime systemd-analyze verify --user --man=no \
            "$scratch/sorvel-idle.service" >"$scratch/unit.log" 2>&1; then
        cat "$scratch/unit.log" >&2
        fail "systemd-analyze verify rejects the user unit"
    fi
fi

autostart=$share/sorvel/sorvel-idle.desktop
[ -f "$autostart" ] || fail "usr/share/sorvel/sorvel-idle.desktop is missing"
desktop-file-validate "$autostart" || fail "desktop-file-validate rejects the autostart entry"
grep -qx 'Exec=sorvel-idle' "$autostart" || fail "the autostart entry does not run sorvel-idle"
# Off until the user copies it: nothing in the folders desktops start programs from.
if dpkg-deb -c "$deb" | grep -q 'autostart/'; then fail "the package starts sorvel-idle itself"; fi
echo "sorvel-idle, its man page, the user unit (not enabled) and the autostart entry (off) are in order"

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

env -u WAYLAND_DISPLAY DISPLAY="$display" "$program" \
    >"$scratch/program.log" 2>&1 &
program_pid=$!
# Ready once its window is on the screen; by then SIGTERM is a close request.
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
