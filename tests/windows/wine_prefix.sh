# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# A Wine prefix that looks like a Windows desktop, for the Wine tests and
# the benchmark: made new in $work/prefix, with Wine's fonts and Windows'
# raster ones (the .fon files, "MS Sans Serif" among them), as every Windows
# has them, and "Arial" drawn as Liberation Sans, its metric twin, so that
# the designed boxes fit their texts as on Windows. Sourced after
# tests/e2e/lib.sh, with its X server running; sets WINEPREFIX and the
# variables Wine runs with, and defines make_wine_prefix and stop_wine.
# shellcheck shell=bash
# shellcheck disable=SC2154 # the variables it uses come from run_wine.sh and tests/e2e/lib.sh

# No Mono or Gecko prompts, and no menu entries on this machine from the installer.
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

make_wine_prefix() {
    "${with_us[@]}" wine wineboot -i >"$out/wineboot.log" 2>&1 || fail "wineboot failed"
    # Wine's own default is Windows 7, on which Qt 6.4 does not run.
    wine winecfg -v win10 || fail "winecfg could not set Windows 10"
    cp /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$WINEPREFIX/drive_c/windows/Fonts/"
    cat >"$work/fonts.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Arial"="Liberation Sans"
REG
    wine regedit /S "$work/fonts.reg"
    cp /usr/share/fonts/truetype/liberation/LiberationSans-*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
}

# Every Wine process of the prefix, and its server.
stop_wine() {
    wineserver -k 2>/dev/null || true
}
