#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Installs what is missing, builds, and runs every test:
#   0. the checks that keep the repository tidy (scripts/lint.sh): the C++
#      formatted, shellcheck, reuse lint;
#   1. the program and all tests in build/; the end-to-end tests three times
#      in a row, so that a step that passes only now and then is caught;
#   2. the library and the unit tests again with AddressSanitizer and
#      UndefinedBehaviorSanitizer in build-sanitize/;
#   3. the fuzz targets (clang's libFuzzer) in build-fuzz/, each for a
#      bounded time (BLINDVAKTEN_FUZZ_SECONDS, 60 by default);
#   4. the Windows program, its zip and its installer, cross-built into
#      build-windows/ (scripts/windows.sh; Qt for Windows is built once a
#      machine, about 40 minutes, and cached), and its tests under Wine, once.
# With --quick only the checks and the first are run. Each build and test run
# is one of the presets in CMakePresets.json, as an IDE would run it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

quick=no
[ "${1:-}" = "--quick" ] && quick=yes

test_packages=(pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber sox xvfb xdotool x11-utils openbox imagemagick tesseract-ocr libx11-dev
    dbus desktop-file-utils appstream dpkg-dev file lintian groff-base clang libclang-rt-14-dev
    python3-pyatspi gir1.2-atspi-2.0 at-spi2-core dbus-x11 weston qt6-wayland cage swayidle xwayland wine wine64 libwine fonts-wine locales
    xdg-desktop-portal xdg-desktop-portal-gtk fuse3
    gnome-shell gnome-session gnome-settings-daemon xdg-desktop-portal-gnome python3-gi procps
    kwin-wayland plasma-workspace powerdevil xdg-desktop-portal-kde qtwayland5 libglib2.0-bin
    clang-format shellcheck reuse)
install_missing "${build_packages[@]}" "${test_packages[@]}"

echo "== the repository's checks"
bash "$repo_root/scripts/lint.sh"

echo "== build and test"
configure_preset_and_build default
# Those that need no server, then the real sound servers, then end to end.
(cd "$repo_root" && ctest --preset quick && ctest --preset sound && ctest --preset e2e)
[ "$quick" = yes ] && exit 0

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
configure_preset_and_build sanitize
(cd "$repo_root" && ctest --preset sanitize)

echo "== fuzzing"
configure_preset_and_build fuzz -DBLINDVAKTEN_FUZZ_SECONDS="${BLINDVAKTEN_FUZZ_SECONDS:-60}"
(cd "$repo_root" && ctest --preset fuzz)

echo "== the Windows build, and its tests under Wine"
bash "$repo_root/scripts/windows.sh" --test
