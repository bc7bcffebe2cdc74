#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

test_packages=(pulseaudio pulseaudio-utils sox xvfb xdotool x11-utils imagemagick tesseract-ocr libx11-dev)
install_missing "${build_packages[@]}" "${test_packages[@]}"
configure_and_build -DBLINDVAKTEN_BUILD_TESTS=ON
cd "$build_dir"
ctest --output-on-failure --timeout 600
