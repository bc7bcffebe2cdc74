#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds the Windows installer (res/windows/installer.nsi, NSIS) of a program
# folder: every file in it is installed, checked and removed by name.
# Usage: windows-installer.sh PROGRAM-FOLDER VERSION SETUP.exe [MAKENSIS-OPTION...]
# (scripts/windows.sh builds the real one; the Wine tests build an older one,
# and one that is refused the administrator's rights it asks for.)
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
folder=$(cd "$1" && pwd)
version=$2 setup=$(realpath -m "$3")
shift 3

# NSIS takes the paths inside double quotes, and the installer passes them to
# Windows inside single quotes: a name that it would read as more than a name
# (a quote, a variable), or that Windows cannot take, stops the build.
unsafe=$(cd "$folder" && find . -mindepth 1 \( -name "*[\"\$\`'\\:*?<>|]*" -o -name '* ' -o -name '*.' -o -name "*"$'\n'"*" \))
[ -z "$unsafe" ] || { echo "windows-installer.sh: file names NSIS cannot take: $unsafe" >&2; exit 1; }
windows_path() {
    local path=${1#./}
    printf '%s' "${path//\//\\}"
}

# The list, as res/windows/installer.nsi reads it.
file_list=$(mktemp --suffix=.nsh)
trap 'rm -f "$file_list"' EXIT
(
    cd "$folder"
    # shellcheck disable=SC2016 # ${Program...} are NSIS's, not the shell's
    {
        find . -mindepth 1 -type d | LC_ALL=C sort | while IFS= read -r dir; do
            printf '${ProgramDir} "%s"\n' "$(windows_path "$dir")"
        done
        find . -type f | LC_ALL=C sort | while IFS= read -r file; do
            printf '${ProgramFile} "%s" "%s"\n' "$(windows_path "$file")" "$folder/${file#./}"
        done
        find . -mindepth 1 -type d | LC_ALL=C sort -r | while IFS= read -r dir; do
            printf '${ProgramDirDone} "%s"\n' "$(windows_path "$dir")"
        done
    }
) >"$file_list"
makensis -V2 -DVERSION="$version" -DFILES="$file_list" -DSIZE_KB="$(du -sk "$folder" | cut -f1)" \
    -DICON="$repo_root/res/windows/blindvakten.ico" -DOUTFILE="$setup" "$@" "$repo_root/res/windows/installer.nsi"
