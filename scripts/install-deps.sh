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
  libxkbcommon-x11-dev libwayland-dev
  libxkbcommon-dev
  wayland-protocols
  fonts-liberation2 fonts-urw-base35 fonts-dejavu-core fonts-dejavu-extra
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps xdotool libx11-dev libxtst-dev libxfixes-dev
  dpkg-dev file desktop-file-utils weston xautolock lintian appstream mandoc librsvg2-bin
  xscreensaver sway swayidle grim wtype dbus-x11
  libxss-dev openbox xfwm4 xterm dbus-daemon xserver-xorg-core xserver-xorg-video-dummy
  x11-xserver-utils libxcb-xtest0-dev libxcb-res0-dev libxres-dev strace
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
