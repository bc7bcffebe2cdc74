#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Installs what is missing, builds, and measures how exactly the clock keeps
# time and what it costs next to a bare Qt window; prints the tables. With
# the Windows program and the same reference built for Windows (by
# scripts/windows.sh: Qt for Windows is built once a machine, about 40
# minutes, and cached), it also compares their start-up and memory under Wine.
# Takes about seven minutes; keep the machine otherwise idle meanwhile.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${build_packages[@]}" xvfb xdotool libx11-dev pulseaudio pulseaudio-utils wine wine64 libwine fonts-wine
configure_and_build "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLINDVAKTEN_BUILD_TESTS=ON >/dev/null
bash "$repo_root/scripts/windows.sh" >/dev/null

# A private X server and audio server, as the end-to-end tests use.
app="$build_dir/blindvakten" close_window=true out=$(mktemp -d)
source "$repo_root/tests/e2e/lib.sh"
# stop_wine comes with the Wine prefix below.
trap 'if declare -F stop_wine >/dev/null; then stop_wine; fi; cleanup; rm -rf "$out"' EXIT
start_servers

# The Windows program as shipped, and the reference beside it with the same
# libraries, stripped as the program is, in a prefix like the Wine tests'.
source "$repo_root/tests/windows/wine_prefix.sh"
make_wine_prefix
windows="$out/windows"
cp -r "$repo_root/build-windows/Blindvakten" "$windows"
cp "$repo_root/build-windows/bench_reference.exe" "$windows/"
x86_64-w64-mingw32-strip --strip-unneeded "$windows/bench_reference.exe"

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(uname -sr), $(wine --version)"
"$build_dir/bench/blindvakten_bench" "$build_dir/blindvakten" "$build_dir/bench/bench_reference" \
    "$windows/blindvakten.exe" "$windows/bench_reference.exe"
