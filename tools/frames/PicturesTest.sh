#!/usr/bin/env bash
# The README's pictures as scripts/pictures.sh makes them: at 1280x720 every one of the eight
# phrases is caught half-way across and wholly on the screen, each picture at the screen's
# size; on a 640x360 screen the tool says which phrases are not whole; the wheel strip has one
# column per entry at the height asked for.
#
#   PicturesTest.sh SORVEL_FRAMES
set -euo pipefail

frames=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sorvel-pictures.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# png_size FILE: "WIDTHxHEIGHT" from the PNG's header chunk.
png_size() {
    local b
    read -r -a b < <(od -An -tu1 -j16 -N8 "$1")
    echo "$(( (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3] ))x$(( (b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7] ))"
}

"$frames" --phrases 1280 720 "$scratch/big" >"$scratch/big.out" 2>"$scratch/big.err" ||
    { cat "$scratch/big.err" >&2; fail "sorvel-frames --phrases 1280 720 failed"; }
[ ! -s "$scratch/big.err" ] || { cat "$scratch/big.err" >&2; fail "notes at 1280x720"; }
for name in all-is-fine dont-worry life-is-beautifull tout-va-bien dont-hesitate \
            all-is-going-well every-cloud-has-a-silver-lining be-happy; do
    png=$scratch/big/phrase-$name.png
    [ -f "$png" ] || fail "no picture of $name"
    [ "$(png_size "$png")" = 1280x720 ] || fail "$png is $(png_size "$png")"
done
[ "$(ls "$scratch/big" | wc -l)" -eq 8 ] || fail "pictures other than the eight phrases"

# A low screen: the phrases above its top edge or past its sides are named.
"$frames" --phrases 640 360 "$scratch/small" "all is fine" "tout va bien" "be happy" \
    >/dev/null 2>"$scratch/small.err" || fail "sorvel-frames --phrases 640 360 failed"
grep -q '^note: "all is fine" is not whole' "$scratch/small.err" ||
    fail "no note for \"all is fine\" above the top of 640x360"
grep -q '^note: "tout va bien" is not whole' "$scratch/small.err" ||
    fail "no note for \"tout va bien\", wider than 640"
! grep -q '"be happy"' "$scratch/small.err" || fail "a note for \"be happy\", which is whole"

"$frames" --wheel "$scratch/wheel.png" 300 >/dev/null || fail "sorvel-frames --wheel failed"
[ "$(png_size "$scratch/wheel.png")" = 2401x300 ] ||
    fail "the wheel strip is $(png_size "$scratch/wheel.png")"
echo "eight whole phrases at 1280x720, notes at 640x360, a 2401x300 wheel strip"
