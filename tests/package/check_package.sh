#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds the Debian package from a finished build folder into a folder of its
# own and checks what it holds and what it depends on.
# Usage: check_package.sh BUILD-DIR WORK-DIR VERSION ARCHITECTURE
set -euo pipefail
build=$1 work=$2 version=$3 arch=$4
rm -rf "$work"
mkdir -p "$work"
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
deb="$work/blindvakten_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "FAIL: no $deb; made: $(ls "$work")"; exit 1; }

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/blindvakten \
    ./usr/share/man/man1/blindvakten.1.gz \
    ./usr/share/doc/blindvakten/copyright \
    ./usr/share/doc/blindvakten/changelog.gz \
    ./usr/share/applications/se.blindvakten.Blindvakten.desktop \
    ./usr/share/metainfo/se.blindvakten.Blindvakten.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/blindvakten.svg; do
    grep -qxF "$path" <<<"$contents" || { echo "FAIL: the package lacks $path"; exit 1; }
done
for size in 32 48 64 128 256; do
    grep -qxF "./usr/share/icons/hicolor/${size}x${size}/apps/blindvakten.png" <<<"$contents" ||
        { echo "FAIL: the package lacks the ${size}x${size} icon"; exit 1; }
done

fields=$(dpkg-deb -f "$deb" Package Version Architecture Depends)
echo "$fields"
grep -qxF "Version: $version" <<<"$fields" || { echo "FAIL: version"; exit 1; }
grep -qxF "Architecture: $arch" <<<"$fields" || { echo "FAIL: architecture"; exit 1; }
# The Qt libraries come from computed shared-library dependencies.
# The screen is kept awake through the X server's and Wayland's own
# libraries where no desktop service does it.
for dependency in libqt6widgets6 libqt6dbus6 libpulse0 libc6 fonts-liberation libxcb-screensaver0 libwayland-client0 \
    qt6-base-abi; do
    grep -q "$dependency" <<<"$fields" || { echo "FAIL: no dependency on $dependency"; exit 1; }
done
# The debug symbols come in a package of their own, and the program is stripped.
[ -f "$work/blindvakten-dbgsym_${version}_${arch}.ddeb" ] || { echo "FAIL: no debug symbols package"; exit 1; }
dpkg-deb -x "$deb" "$work/root"
file "$work/root/usr/bin/blindvakten" | grep -q ', stripped' || { echo "FAIL: the program is not stripped"; exit 1; }
# The manual page reads without a warning.
warnings=$(zcat "$work/root/usr/share/man/man1/blindvakten.1.gz" | groff -ww -man -Tutf8 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "FAIL: the manual page: $warnings"; exit 1; }
# Debian's own checker has no error and no warning for it.
findings=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -E '^(E|W):' || true)
[ -z "$findings" ] || { echo "FAIL: lintian:"; echo "$findings"; exit 1; }
# Qt Multimedia is no longer used, and nothing may pull it in.
grep -q multimedia <<<"$fields" && { echo "FAIL: the package still depends on Qt Multimedia"; exit 1; }
# Qt's Wayland plugin is the person's choice (see the README), not pulled in.
grep -q qt6-wayland <<<"$fields" && { echo "FAIL: the package depends on qt6-wayland"; exit 1; }
echo "PASS: the package holds the program, its menu entry, metadata and icons"
