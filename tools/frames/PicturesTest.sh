#!/usr/bin/env bash
# The README's pictures as scripts/pictures.sh makes them: at 1280x720 every one of the eight
# phrases is caught half-way across and wholly on the screen, each picture at the screen's
# size and showing its phrase: black ink in the phrase's band and, everywhere else, the wheel
# colour the screen had when the phrase started; on a 640x360 screen the tool says which
# phrases are not whole; the wheel strip has one column per entry at the height asked for,
# each column that entry's colour.
#
#   PicturesTest.sh SORVEL_FRAMES SORVEL_PICTURE_CHECK
set -euo pipefail

frames=$1
check=$2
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

# Where each phrase crosses: its band's top lies this many pixels above the screen's bottom
# edge, and the band is as high as the phrase's cells.
declare -A bottom_offset=(
    ["all is fine"]=400 ["don't worry"]=100 ["life is beautifull"]=500 ["tout va bien"]=500
    ["don't hesitate"]=550 ["all is going well"]=250 ["every cloud has a silver lining"]=600
    ["be happy"]=200)
declare -A cell_height=(
    ["all is fine"]=110 ["don't worry"]=90 ["life is beautifull"]=50 ["tout va bien"]=250
    ["don't hesitate"]=120 ["all is going well"]=120 ["every cloud has a silver lining"]=30
    ["be happy"]=110)

# The wheel's colour when each phrase starts. The colours step once every 200 ms from the
# first paint at 0 ms while no phrase crosses; a crossing pauses them and they count anew from
# its end; a step due at the very moment a phrase starts comes first. The tool prints the
# crossings of its run as 'crossing: "PHRASE" from S ms to E ms'.
declare -A wheel_index
steps=0
since=0
crossings=0
while IFS= read -r line; do
    [[ $line =~ ^crossing:\ \"(.*)\"\ from\ ([0-9]+)\ ms(\ to\ ([0-9]+)\ ms)?$ ]] || continue
    text=${BASH_REMATCH[1]} start=${BASH_REMATCH[2]} end=${BASH_REMATCH[4]}
    (( (start - since) % 200 == 0 )) ||
        fail "\"$text\" started at $start ms, between two colour steps counted from $since ms"
    steps=$(( steps + (start - since) / 200 ))
    [ -n "${wheel_index[$text]+set}" ] || wheel_index[$text]=$(( steps % 2401 ))
    crossings=$((crossings + 1))
    [ -n "$end" ] || break
    since=$end
done <"$scratch/big.out"
[ "$crossings" -ge 8 ] || fail "the tool reported $crossings crossings, not the eight phrases'"

for text in "${!bottom_offset[@]}"; do
    [ -n "${wheel_index[$text]+set}" ] || fail "no crossing of \"$text\" reported"
    png=$scratch/big/$(name=${text//\'/}; echo "phrase-${name// /-}.png")
    "$check" --phrase "$png" $(( 720 - bottom_offset[$text] )) "${cell_height[$text]}" \
        "${wheel_index[$text]}" >/dev/null || fail "the picture of \"$text\" does not show it"
done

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
"$check" --wheel "$scratch/wheel.png" >/dev/null || fail "the wheel strip is not the wheel"
echo "eight whole phrases at 1280x720 in their bands on the wheel's colour, notes at 640x360," \
    "a 2401x300 strip of the wheel"
