#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Cross-builds the Windows program and its tests here, with Debian's
# mingw-w64 and Qt for Windows built from Debian's source
# (scripts/windows-qt.sh, cached outside the clone), into build-windows/:
#   build-windows/Blindvakten/                      the program folder, runs as it is
#   build-windows/Blindvakten-VERSION-windows-x64.zip    that folder, zipped
#   build-windows/Blindvakten-VERSION-setup.exe     the installer (NSIS)
#   build-windows/Blindvakten-VERSION-source.tar.gz the source of what was built,
#                                                   which the notices name
# With --test, then runs the Windows tests under Wine (tests/windows/run_wine.sh),
# which needs the Linux build in build/ for its helpers.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

run_tests=no
[ "${1:-}" = "--test" ] && run_tests=yes

windows_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n nsis)
install_missing "${windows_packages[@]}"

qt_prefix=$(bash "$repo_root/scripts/windows-qt.sh" | tail -n 1)
win_build="$repo_root/build-windows"
mingw=x86_64-w64-mingw32

echo "== the Windows program and its tests"
# The windows preset of CMakePresets.json: Qt's toolchain (as qt-cmake uses
# it) chained to mingw-w64's, the tests run through Wine.
(cd "$repo_root" && BLINDVAKTEN_QT_WINDOWS="$qt_prefix" cmake --preset windows >/dev/null)
cmake --build "$win_build" --parallel "$(nproc)"
# The tests in the build folder find Qt's plugins and, as the installed
# program does, Qt's translations (Wine's Z: is the machine's root).
printf '[Paths]\nPrefix = Z:%s\nTranslations = Z:/usr/share/qt6/translations\n' "$qt_prefix" >"$win_build/qt.conf"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win_build/CMakeCache.txt")
folder="$win_build/Blindvakten"
echo "== the program folder: $folder"
rm -rf "$folder"
mkdir -p "$folder/platforms" "$folder/styles" "$folder/translations"
cp "$win_build/blindvakten.exe" "$folder/"
# Only what the program loads: Qt's three libraries, the Windows platform
# plugin, the native style, and the compiler's runtime.
for dll in Qt6Core Qt6Gui Qt6Widgets; do cp "$qt_prefix/bin/$dll.dll" "$folder/"; done
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$folder/platforms/"
cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
runtime=$($mingw-g++-posix -print-file-name=libstdc++-6.dll)
cp "$runtime" "$(dirname "$runtime")/libgcc_s_seh-1.dll" "/usr/$mingw/lib/libwinpthread-1.dll" "$folder/"
# Qt's own texts in the person's language (Debian's catalogues): those of
# Qt's base modules, which are all that the program uses, and for the few
# languages that have none, Qt's older whole catalogue. The other qt_XX only
# name module catalogues, some of which (Qt Multimedia's) are not shipped, and
# would load nothing (src/platform/Language.cpp).
translations=/usr/share/qt6/translations
cp "$translations"/qtbase_*.qm "$folder/translations/"
for catalogue in "$translations"/qt_*.qm; do
    language=${catalogue##*/qt_}
    language=${language%.qm}
    case $language in help_*) continue ;; esac
    [ -e "$translations/qtbase_$language.qm" ] || cp "$catalogue" "$folder/translations/"
done
printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' >"$folder/qt.conf"
# The licenses of the program and of what it ships (Qt, LGPL-3.0; the MinGW
# runtime), which the folder, the zip and the installer carry.
mkdir -p "$folder/licenses"
read -r qt_source_package qt_source_version <"$qt_prefix/debian-source.txt" ||
    { echo "windows.sh: $qt_prefix names no Debian source (debian-source.txt)" >&2; exit 1; }
translations_source=$(dpkg-query -W -f='${source:Package} ${source:Version}' qt6-translations-l10n)
translations_version=${translations_source#* }
source_archive=Blindvakten-$version-source.tar.gz
source_commit=$(bash "$repo_root/scripts/source-archive.sh" "$win_build/$source_archive" "Blindvakten-$version")
# In an address, Debian's versions keep their "+" as "%2B".
sed -e "s/@VERSION@/$version/g" -e "s/@QT_VERSION@/$(basename "$qt_prefix" | cut -d- -f2)/g" \
    -e "s/@QT_SOURCE_PACKAGE@/$qt_source_package/g" -e "s/@QT_SOURCE_VERSION@/$qt_source_version/g" \
    -e "s/@QT_SOURCE_VERSION_URL@/${qt_source_version//+/%2B}/g" \
    -e "s/@SOURCE_ARCHIVE@/$source_archive/g" -e "s/@SOURCE_COMMIT@/$source_commit/g" \
    -e "s/@TRANSLATIONS_SOURCE_PACKAGE@/${translations_source% *}/g" \
    -e "s/@TRANSLATIONS_SOURCE_VERSION@/$translations_version/g" \
    -e "s/@TRANSLATIONS_SOURCE_VERSION_URL@/${translations_version//+/%2B}/g" \
    -e "s/@GCC_VERSION@/$(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix-runtime)/g" \
    -e "s/@MINGW_VERSION@/$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)/g" \
    "$repo_root/res/windows/THIRD-PARTY-NOTICES.txt.in" >"$folder/licenses/THIRD-PARTY-NOTICES.txt"
cp "$repo_root/LICENSE" "$folder/licenses/GPL-3.0.txt"
cp /usr/share/common-licenses/LGPL-3 "$folder/licenses/LGPL-3.0.txt"
# Debian's copyright file of qt6-base's source, which lists the libraries
# of others built into Qt's DLLs with their licenses' texts.
cp /usr/share/doc/libqt6core6/copyright "$folder/licenses/Qt-copyright.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$folder/licenses/MinGW-GCC-runtime.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$folder/licenses/MinGW-winpthreads.txt"
$mingw-strip --strip-unneeded "$folder"/*.exe "$folder"/*.dll "$folder"/*/*.dll

zip="$win_build/Blindvakten-$version-windows-x64.zip"
rm -f "$zip"
(cd "$win_build" && cmake -E tar cf "$zip" --format=zip Blindvakten)
echo "== $(basename "$zip"): $(du -h "$zip" | cut -f1)"

setup="$win_build/Blindvakten-$version-setup.exe"
bash "$repo_root/scripts/windows-installer.sh" "$folder" "$version" "$setup"
echo "== $(basename "$setup"): $(du -h "$setup" | cut -f1)"
echo "== $source_archive: $(du -h "$win_build/$source_archive" | cut -f1), $source_commit"

if [ "$run_tests" = yes ]; then
    bash "$repo_root/tests/windows/run_wine.sh" "$win_build" "$qt_prefix" "$build_dir" "$win_build/tests/output"
fi
