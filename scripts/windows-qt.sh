#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds Qt's qtbase for 64-bit Windows (x86_64-w64-mingw32, posix threads)
# from Debian's source package, against this machine's Qt tools, with only
# what the program and its tests use: Core, Gui, Widgets, Test, and the
# windows and offscreen platform plugins.
#
# The result goes into a cache folder outside the clone, keyed by the Qt
# version and these options, so that later runs on the machine reuse it:
#   ${BLINDVAKTEN_CACHE:-$HOME/.cache/blindvakten}/qt-VERSION-mingw64-KEY
# with the source package and version it was built from in its
# debian-source.txt. Prints that folder as its last line. The first build takes about 40 minutes
# on 2 cores; a cached one, no time at all.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

qt_version=6.4.2
qt_source_package=qt6-base
toolchain="$repo_root/cmake/mingw-w64-x86_64.cmake"

# What is not needed is left out: less to build, nothing to ship. Tablet
# support is off because Debian's source leaves out the Wintab headers.
qt_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DFEATURE_pkg_config=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF
    -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF -DFEATURE_dynamicgl=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_sqlmodel=OFF
    -DFEATURE_testlib=ON
)
cache_root=$(realpath -m "${BLINDVAKTEN_CACHE:-$HOME/.cache/blindvakten}")

install_missing cmake ninja-build dpkg-dev xz-utils qt6-base-dev qt6-base-dev-tools \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools

# Debian's source packages come from a deb-src entry for the same archive as
# the machine's own packages.
if ! apt-get source --print-uris "$qt_source_package" >/dev/null 2>&1; then
    sources=/etc/apt/sources.list.d/blindvakten-deb-src.sources
    echo "Adding a deb-src entry for Debian 12: $sources" >&2
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
        "${sudo[@]}" tee "$sources" >/dev/null
    "${sudo[@]}" apt-get update -q
fi

# The source revision that apt-get source fetches (6.4.2+dfsg-10, say) is
# part of the key: a security update of Debian's Qt builds Qt again.
source_version=$(apt-get source --print-uris "$qt_source_package" 2>/dev/null |
    sed -n "s/^'[^']*' ${qt_source_package}_\(.*\)\.dsc .*/\1/p" | head -n 1)
case "$source_version" in
    "$qt_version"*) ;;
    *) echo "Debian's $qt_source_package source is not Qt $qt_version: '$source_version'" >&2; exit 1 ;;
esac
key=$(printf '%s\n' "$source_version" "${qt_options[@]}" | cat - "$toolchain" | sha256sum | cut -c1-12)
prefix="$cache_root/qt-$qt_version-mingw64-$key"

# The Debian source package and version it was built from, for the notices
# the program ships (scripts/windows.sh): one line, "qt6-base VERSION".
source_file="$prefix/debian-source.txt"
if [ -f "$prefix/.complete" ]; then
    [ -f "$source_file" ] || echo "$qt_source_package $source_version" >"$source_file"
    echo "Qt $source_version for Windows, cached: $prefix" >&2
    echo "$prefix"
    exit 0
fi

# The work folder is kept until the build is installed: a run that was
# interrupted goes on where it stopped. Its log stays beside the result.
work="$cache_root/qt-$qt_version-mingw64-$key.work"
log="$work/build.log"
mkdir -p "$work"
started=$SECONDS
source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "${qt_source_package}-$qt_version*" | head -n 1)
if [ -z "$source_dir" ] || [ ! -f "$work/source.complete" ]; then
    echo "== Qt $source_version for Windows: fetching Debian's source" >&2
    find "$work" -mindepth 1 -maxdepth 1 ! -name build.log -exec rm -rf {} +
    (cd "$work" && apt-get source -q "$qt_source_package=$source_version" >>"$log" 2>&1) ||
        { tail -n 20 "$log" >&2; echo "Fetching Qt's source failed; its log: $log" >&2; exit 1; }
    source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "${qt_source_package}-$qt_version*" | head -n 1)
    [ -n "$source_dir" ] || { echo "Debian's $qt_source_package source did not unpack" >&2; exit 1; }
    touch "$work/source.complete"
fi

if [ ! -f "$work/build/build.ninja" ]; then
    echo "== Qt $source_version for Windows: configuring (about 1 minute)" >&2
    # Installed into a staging folder first and moved into place whole, so
    # that the cache never holds half an installation.
    cmake -S "$source_dir" -B "$work/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        "${qt_options[@]}" >>"$log" 2>&1 ||
        { tail -n 50 "$log" >&2; echo "Configuring Qt failed; its log: $log" >&2; exit 1; }
else
    echo "== Qt $source_version for Windows: going on with the build in $work" >&2
fi

echo "== Qt $source_version for Windows: building (about 40 minutes on 2 cores the first time; log: $log)" >&2
# Ninja's status line, one in every hundred, shows how far it is; the whole
# output goes to the log.
if ! NINJA_STATUS='[%f/%t %es] ' cmake --build "$work/build" --parallel "$(nproc)" 2>&1 | tee -a "$log" |
    awk '/^\[[0-9]+\/[0-9]+ / { n++; if (n % 100 == 1) { print $1, $2; fflush() } next }
         /FAILED:|error:/ { print; fflush() }' >&2; then
    echo "Qt's build failed; its log: $log" >&2
    exit 1
fi

staging="$work/staging"
rm -rf "$staging"
DESTDIR="$staging" cmake --install "$work/build" >>"$log" 2>&1 ||
    { tail -n 20 "$log" >&2; echo "Installing Qt failed; its log: $log" >&2; exit 1; }
cp "$log" "$staging$prefix/build.log"
echo "$qt_source_package $source_version" >"$staging$source_file"
touch "$staging$prefix/.complete"
rm -rf "$prefix"
mv "$staging$prefix" "$prefix"
rm -rf "$work"
echo "== Qt $qt_version for Windows built in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s" >&2
echo "$prefix"
