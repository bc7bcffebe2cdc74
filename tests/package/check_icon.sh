#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The Windows icon file holds the designed main icon: 26 x 32 pixels in 256
# colours (8 bits a pixel), beside any larger sizes.
# Usage: check_icon.sh ICON.ico
set -euo pipefail
ico=$1
# ICONDIR: reserved, type 1, count; then 16 bytes an image: width, height,
# colours, reserved, planes, bits a pixel, size, offset.
read -r _ type count < <(od -An -tu2 -N6 "$ico")
[ "$type" = 1 ] || { echo "FAIL: $ico is no icon file"; exit 1; }
for ((i = 0; i < count; i++)); do
    read -r width height < <(od -An -tu1 -j $((6 + 16 * i)) -N2 "$ico")
    read -r bits < <(od -An -tu2 -j $((6 + 16 * i + 6)) -N2 "$ico")
    echo "image $i: ${width}x${height}, $bits bits a pixel"
    if [ "$width" = 26 ] && [ "$height" = 32 ] && [ "$bits" -le 8 ]; then
        echo "PASS: $ico holds the 26 x 32, 256-colour image"
        exit 0
    fi
done
echo "FAIL: $ico holds no 26 x 32 image of 256 colours"
exit 1
