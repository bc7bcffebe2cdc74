#!/usr/bin/env bash
# Installs what is missing, builds, and starts the clock.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${build_packages[@]}"
configure_and_build "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLINDVAKTEN_BUILD_TESTS=OFF
exec "$build_dir/blindvakten"
