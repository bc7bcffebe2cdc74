#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package
# build/blindvakten_VERSION_ARCHITECTURE.deb.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${build_packages[@]}" dpkg-dev file
configure_and_build "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLINDVAKTEN_BUILD_TESTS=OFF
(cd "$build_dir" && cpack -G DEB)
ls -l "$build_dir"/blindvakten_*.deb
