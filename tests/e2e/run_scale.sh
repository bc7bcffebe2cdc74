#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The whole window scaled for a projector with QT_SCALE_FACTOR=2: twice the
# size, every control where it belongs, the figures readable.
#
# Usage: run_scale.sh BLINDVAKTEN OUTPUT-DIR
set -euo pipefail

app=$1 close_window=true out=$2
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The window is placed at 2 x (192, 114) and is 978 x 828: a screen large enough to hold it.
start_servers 1600x1200x24
export QT_SCALE_FACTOR=2
start_program scaled
geometry=$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
echo "window $wid, client area $geometry"
[ "$geometry" = "978x828" ] || fail "at scale 2 the client area is $geometry, not 978x828"

# Read at half size, the figures must be where they are designed: the whole
# window scaled, not some controls.
read_figures() {
    shot scaled
    convert "$out/scaled.png" -resize 50% "$out/half.png"
    figures="$(ocr half 12 40 260 108 0123456789)/$(ocr half 292 72 185 78 0123456789)/$(ocr half 6 203 477 128 0123456789:)"
    [ "$figures" = "50/25/00:15:00" ]
}
poll 5 read_figures || fail "at scale 2 the figures read '$figures', not 50/25/00:15:00"
for place in "btnStart 226 706" "btnStart 726 798" "btnSettings 750 60" "btnReset 582 60"; do
    # shellcheck disable=SC2086 # a name and two coordinates
    set -- $place
    colour=$(pixel scaled "$2" "$3")
    [ "$colour" = "0,89,0" ] || fail "$1 at $2,$3 is $colour, not the button green"
done
for place in "746 706" "10 820" "970 100"; do
    # shellcheck disable=SC2086 # a name and two coordinates
    set -- $place
    colour=$(pixel scaled "$1" "$2")
    [ "$colour" = "0,128,0" ] || fail "the window at $1,$2 is $colour, not green"
done
echo "PASS: at scale 2 the window is twice the size with every control in place ($out/scaled.png)"
