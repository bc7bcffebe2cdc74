#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Adds the SPDX header (copyright and license) to every file of the
# repository that has none and can carry one, in the comment style of its
# kind: after a "#!" line or an XML declaration, else first. Files that
# cannot carry a comment are covered by .reuse/dep5 instead; reuse lint
# checks both. Run it again after adding files; a file that has a header
# is left alone.
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"

holder="2026 Blindvakten developers"

# Writes the header lines for FILE, with the comment's PREFIX and SUFFIX, and
# the LICENSE, after a first line that must stay first.
add_header() {
    local file=$1 prefix=$2 suffix=$3 license=$4 tmp first
    tmp=$(mktemp)
    first=$(head -n 1 "$file")
    {
        if [[ "$first" == '#!'* || "$first" == '<?xml'* ]]; then
            printf '%s\n' "$first"
            tail -n +2 "$file" >"$tmp.rest"
        else
            cat "$file" >"$tmp.rest"
        fi
        # REUSE-IgnoreStart
        printf '%sSPDX-FileCopyrightText: %s%s\n' "$prefix" "$holder" "$suffix"
        printf '%sSPDX-License-Identifier: %s%s\n' "$prefix" "$license" "$suffix"
        # REUSE-IgnoreEnd
        # Keeps the header apart from what follows: a blank line, or for a
        # comment block straight after, an empty comment line.
        if [ -z "$suffix" ] && [[ "$(head -n 1 "$tmp.rest")" == "${prefix% }"* ]]; then
            printf '%s\n' "${prefix% }"
        elif [ -n "$(head -n 1 "$tmp.rest")" ] && [ "$prefix" != '.\" ' ]; then
            # (a blank line in a manual page is a blank line in its output)
            printf '\n'
        fi
        cat "$tmp.rest"
    } >"$tmp"
    cat "$tmp" >"$file"
    rm -f "$tmp" "$tmp.rest"
}

git ls-files | while IFS= read -r file; do
    [ -f "$file" ] || continue
    head -n 20 "$file" | grep -q 'SPDX-License-Identifier' && continue
    license=GPL-3.0-or-later
    case $file in
        LICENSE | LICENSES/* | .reuse/*) continue ;;
        # Its bytes are part of the key of the cached Qt for Windows
        # (scripts/windows-qt.sh): a header would build Qt again everywhere.
        cmake/mingw-w64-x86_64.cmake) continue ;;
        *.metainfo.xml.in) license=CC0-1.0 ;;
    esac
    case $file in
        *.cpp | *.h | *.c | *.rc.in) add_header "$file" '// ' '' "$license" ;;
        *.sh | *.py | *.cmake | *CMakeLists.txt | .gitignore | .ci/run | *.desktop | .clang-format | .editorconfig | .shellcheckrc | .git-blame-ignore-revs)
            add_header "$file" '# ' '' "$license" ;;
        *.nsi) add_header "$file" '; ' '' "$license" ;;
        *.md | *.xml | *.xml.in | *.svg | *.manifest) add_header "$file" '<!-- ' ' -->' "$license" ;;
        *.1) add_header "$file" '.\" ' '' "$license" ;;
        *) ;; # pictures, sounds, forms, JSON, the corpus: .reuse/dep5
    esac
done
