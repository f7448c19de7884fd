#!/usr/bin/env bash
# Installs the Debian packages Sorvel needs that are missing from this machine.
#   scripts/install-deps.sh run    what building and running the display needs
#   scripts/install-deps.sh test   that, plus what the tests and benchmarks need
set -euo pipefail

what="${1:-run}"

run_packages=(
  cmake ninja-build g++ pkg-config
  libpixman-1-dev libfreetype-dev libfontconfig-dev libpng-dev
  libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev libxcb-xkb-dev libxkbcommon-dev
  libxkbcommon-x11-dev libwayland-dev wayland-protocols
  libxcb-screensaver0-dev libsystemd-dev plasma-wayland-protocols
  fonts-liberation2 fonts-urw-base35 fonts-dejavu-core fonts-dejavu-extra
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps xdotool libx11-dev libxtst-dev libxfixes-dev
  dpkg-dev file desktop-file-utils weston lintian appstream mandoc librsvg2-bin
  xscreensaver sway swayidle grim wtype dbus-x11
  libxss-dev openbox xfwm4 mutter xterm dbus-daemon xserver-xorg-core xserver-xorg-video-dummy
  x11-xserver-utils libxcb-xtest0-dev libxcb-res0-dev libxres-dev
  # The Wayland end-to-end tests' compositors (tests/compositors/) and what they are driven by.
  kwin-wayland gnome-shell xwayland plasma-wayland-protocols adwaita-icon-theme
  python3-gi gir1.2-glib-2.0 gir1.2-gdkpixbuf-2.0 libglib2.0-bin util-linux
  # sorvel-idle's tests (tests/idle/) and the package test's check of its user unit.
  systemd procps dbus-bin
  # The Xwayland tests and measurement: xwininfo, xprop and xev, strace.
  x11-utils strace
  # A failing compositor test shows where its processes wait (tests/compositors/).
  gdb
)

packages=("${run_packages[@]}")
if [ "$what" = test ]; then packages+=("${test_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
