#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Installs what is missing, builds, and starts the clock.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${build_packages[@]}"
configure_and_build "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLINDVAKTEN_BUILD_TESTS=OFF
exec "$build_dir/blindvakten"
