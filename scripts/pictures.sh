#!/usr/bin/env bash
# Builds sorvel-frames and renders the README's pictures into docs/pictures/, and the icon's
# PNGs from its SVG:
#   phrase-*.png    each of the eight phrases half-way across the screen, from a real run of
#                   the program on the headless display in virtual time, at 1280x720 (or
#                   WIDTH HEIGHT); fails when a phrase is not wholly on the screen
#   wheel.png       the 2401 colours of the colour wheel, one pixel column per entry, 300
#                   pixels high
#   packaging/icons/sorvel-<size>.png   the icon at 48, 64, 128 and 256 pixels (rsvg-convert)
#
#   scripts/pictures.sh [WIDTH HEIGHT]
#
# SORVEL_BUILD_DIR chooses the build directory (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
width=${1:-1280}
height=${2:-720}
build=${SORVEL_BUILD_DIR:-build}
out=docs/pictures

scripts/install-deps.sh test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target sorvel-frames

mkdir -p "$out"
rm -f "$out"/phrase-*.png
"$build/sorvel-frames" --wheel "$out/wheel.png" 300
notes=$(mktemp)
trap 'rm -f "$notes"' EXIT
"$build/sorvel-frames" --phrases "$width" "$height" "$out" 2> >(tee "$notes" >&2)
wait
if grep -q '^note:' "$notes"; then
    echo "pictures.sh: not every phrase is whole at ${width}x${height}" >&2
    exit 1
fi

for size in 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" packaging/icons/sorvel.svg \
        -o "packaging/icons/sorvel-$size.png"
done
ls -l "$out"/*.png packaging/icons/*.png
