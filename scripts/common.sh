# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Shared by the scripts: installs what is missing and builds.
# shellcheck shell=bash
# shellcheck disable=SC2034 # the variables are for the scripts that source this

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$repo_root/build"

build_packages=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libpulse-dev libgl-dev
    libxcb1-dev libxcb-screensaver0-dev libwayland-dev wayland-protocols qt6-base-private-dev fonts-liberation
    qt6-translations-l10n)

# Installs the Debian packages among the arguments that are not installed yet.
install_missing() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures and builds into the folder given first (further arguments go to CMake).
configure_and_build() {
    local dir=$1
    shift
    cmake -S "$repo_root" -B "$dir" "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}

# Configures and builds with a preset of CMakePresets.json (further arguments
# go to CMake's configuring), as an IDE would.
configure_preset_and_build() {
    local preset=$1
    shift
    (cd "$repo_root" && cmake --preset "$preset" "$@" && cmake --build --preset "$preset" --parallel "$(nproc)")
}
