#!/usr/bin/env bash
# Installs what is missing, builds, and measures how exactly the clock keeps
# time and what it costs next to a bare Qt window; prints the tables.
# Takes about four minutes; keep the machine otherwise idle meanwhile.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${build_packages[@]}" xvfb xdotool libx11-dev pulseaudio pulseaudio-utils
configure_and_build "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLINDVAKTEN_BUILD_TESTS=ON >/dev/null

# A private X server and audio server, as the end-to-end tests use.
app="$build_dir/blindvakten" close_window=true out=$(mktemp -d)
source "$repo_root/tests/e2e/lib.sh"
trap 'cleanup; rm -rf "$out"' EXIT
start_servers

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(uname -sr)"
"$build_dir/bench/blindvakten_bench" "$build_dir/blindvakten" "$build_dir/bench/bench_reference"
