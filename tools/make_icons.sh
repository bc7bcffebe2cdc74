#!/usr/bin/env bash
# Renders the program's icon from its one source, res/blindvakten.svg: the
# square PNGs in res/icons/, for the desktop and for the window (16 to 256
# pixels: the title bar, the taskbar, Alt+Tab), and the executable's main icon
# res/blindvakten-26x32.png (26 x 32 pixels, 256 colours). Needs rsvg-convert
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
# The Windows executable's icon: the designed 26 x 32, 256-colour image first
# (8 bits a pixel, on the window's green, as such icons have no alpha), then
# larger sizes for today's screens.
bmp=$(mktemp --suffix=.bmp)
trap 'rm -f "$tmp" "$bmp"' EXIT
convert "$res/blindvakten-26x32.png" -background '#008000' -alpha remove -colors 256 -type Palette BMP3:"$bmp"
convert "$bmp" -type Palette "$res/icons/blindvakten-32.png" "$res/icons/blindvakten-48.png" \
    "$res/icons/blindvakten-256.png" "$res/blindvakten.ico"
