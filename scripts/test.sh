#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the program and all tests in build/; the end-to-end tests three times
#      in a row, so that a step that passes only now and then is caught;
#   2. the library and the unit tests again with AddressSanitizer and
#      UndefinedBehaviorSanitizer in build-sanitize/;
#   3. the fuzz targets (clang's libFuzzer) in build-fuzz/, each for a
#      bounded time (BLINDVAKTEN_FUZZ_SECONDS, 60 by default);
#   4. the Windows program, its zip and its installer, cross-built into
#      build-windows/ (scripts/windows.sh; Qt for Windows is built once a
#      machine, about 40 minutes, and cached), and its tests under Wine, once.
# With --quick only the first is run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

quick=no
[ "${1:-}" = "--quick" ] && quick=yes

test_packages=(pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber sox xvfb xdotool x11-utils openbox imagemagick tesseract-ocr libx11-dev
    dbus desktop-file-utils appstream dpkg-dev file lintian groff-base clang libclang-rt-14-dev
    python3-pyatspi gir1.2-atspi-2.0 at-spi2-core dbus-x11 weston qt6-wayland cage swayidle xwayland wine wine64 libwine fonts-wine locales)
install_missing "${build_packages[@]}" "${test_packages[@]}"

echo "== build and test"
configure_and_build "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLINDVAKTEN_BUILD_TESTS=ON \
    -DBLINDVAKTEN_WERROR=ON
(cd "$build_dir" && ctest --output-on-failure --timeout 900 --label-exclude e2e)
(cd "$build_dir" && ctest --output-on-failure --timeout 900 --label-regex e2e --repeat until-fail:3)
[ "$quick" = yes ] && exit 0

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
configure_and_build "$repo_root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DBLINDVAKTEN_BUILD_TESTS=ON \
    -DBLINDVAKTEN_SANITIZE=ON -DBLINDVAKTEN_WERROR=ON
(cd "$repo_root/build-sanitize" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --output-on-failure --timeout 900 --label-exclude 'e2e|package|slow')

echo "== fuzzing"
configure_and_build "$repo_root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DBLINDVAKTEN_FUZZ=ON -DBLINDVAKTEN_FUZZ_SECONDS="${BLINDVAKTEN_FUZZ_SECONDS:-60}" -DBLINDVAKTEN_WERROR=ON
(cd "$repo_root/build-fuzz" && ctest --output-on-failure)

echo "== the Windows build, and its tests under Wine"
bash "$repo_root/scripts/windows.sh" --test
