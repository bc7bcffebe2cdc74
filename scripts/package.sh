#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Installs what is missing, builds, and makes the Debian package
# build/blindvakten_VERSION_ARCHITECTURE.deb, with its debug symbols in
# build/blindvakten-dbgsym_VERSION_ARCHITECTURE.ddeb.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${build_packages[@]}" dpkg-dev file
configure_and_build "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLINDVAKTEN_BUILD_TESTS=OFF
(cd "$build_dir" && cpack -G DEB)
ls -l "$build_dir"/blindvakten_*.deb "$build_dir"/blindvakten-dbgsym_*.ddeb
