#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Renders the program's icon from its one source, res/blindvakten.svg: the
# square PNGs in res/icons/, for the desktop and for the window (16 to 256
# pixels: the title bar, the taskbar, Alt+Tab), the designed 26 x 32,
# 256-colour picture res/blindvakten-26x32.png, and the Windows executable's
# icon res/windows/blindvakten.ico, which holds both. Needs rsvg-convert
# (librsvg2-bin) and ImageMagick.
set -euo pipefail
res="$(cd "$(dirname "${BASH_SOURCE[0]}")/../res" && pwd)"
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$res/blindvakten.svg" -o "$res/icons/blindvakten-$size.png"
done
# The window icon: the chip 26 pixels wide, centred on a 26 x 32 canvas, in a
# palette of at most 256 colours.
tmp=$(mktemp --suffix=.png)
trap 'rm -f "$tmp"' EXIT
rsvg-convert -w 26 -h 26 "$res/blindvakten.svg" -o "$tmp"
convert "$tmp" -background none -gravity center -extent 26x32 -colors 256 PNG8:"$res/blindvakten-26x32.png"
# The Windows executable's icon: square images of 16, 20, 24, 32, 48 and 256
# pixels (32 bits, with alpha; the last as PNG), which Windows picks by size
# for the Start menu, Explorer's views, "Apps and features" and the taskbar,
# and the designed 26 x 32, 256-colour image (8 bits a pixel, on the window's
# green, as such icons have no alpha), which a request for that size gets.
bmp=$(mktemp --suffix=.bmp)
small=$(mktemp --suffix=.png)
trap 'rm -f "$tmp" "$bmp" "$small"' EXIT
convert "$res/blindvakten-26x32.png" -background '#008000' -alpha remove -colors 256 -type Palette BMP3:"$bmp"
rsvg-convert -w 20 -h 20 "$res/blindvakten.svg" -o "$small"
convert "$bmp" -type Palette \
    \( "$res/icons/blindvakten-16.png" "$small" "$res/icons/blindvakten-24.png" "$res/icons/blindvakten-32.png" \
    "$res/icons/blindvakten-48.png" "$res/icons/blindvakten-256.png" -type TrueColorAlpha \) "$res/windows/blindvakten.ico"
