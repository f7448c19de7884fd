#!/usr/bin/env bash
# Builds sorvel-frames and renders the README's pictures into docs/pictures/:
#   wheel.png       the 2401 colours of the colour wheel, one pixel column per entry
#   phrase-*.png    three phrases half-way across the screen, from a real run of the program
#                   on the headless display in virtual time (640x360 unless WIDTH HEIGHT given)
#
#   scripts/pictures.sh [WIDTH HEIGHT]
#
# SORVEL_BUILD_DIR chooses the build directory (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
width=${1:-640}
height=${2:-360}
build=${SORVEL_BUILD_DIR:-build}
out=docs/pictures

scripts/install-deps.sh run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target sorvel-frames

mkdir -p "$out"
"$build/sorvel-frames" --wheel "$out/wheel.png" 24
"$build/sorvel-frames" --phrases "$width" "$height" "$out" \
    "all is fine" "all is going well" "be happy"
ls -l "$out"/*.png
