#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Formats every C++ file of the repository with .clang-format, in place.
# With --check, changes nothing and fails, naming the files, if any is not
# formatted. Needs clang-format 14 (Debian 12's clang-format); another
# version may format some lines differently.
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"

check=no
[ "${1:-}" = "--check" ] && check=yes

clang_format=$(command -v clang-format-14 || command -v clang-format || true)
[ -n "$clang_format" ] || { echo "format.sh: clang-format is not installed (Debian: clang-format)" >&2; exit 1; }

if [ -e .git ]; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c')
else
    mapfile -t files < <(find src tests bench tools \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | LC_ALL=C sort)
fi

if [ "$check" = yes ]; then
    unformatted=()
    for file in "${files[@]}"; do
        "$clang_format" --style=file "$file" | cmp -s - "$file" || unformatted+=("$file")
    done
    if [ ${#unformatted[@]} -ne 0 ]; then
        echo "Not formatted as .clang-format says (bash scripts/format.sh formats them):" >&2
        printf '  %s\n' "${unformatted[@]}" >&2
        exit 1
    fi
    echo "${#files[@]} C++ files formatted as .clang-format says"
else
    "$clang_format" --style=file -i "${files[@]}"
fi
