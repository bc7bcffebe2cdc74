#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The project's version, and its release date, are typed in one place
# (project(VERSION ...) and BLINDVAKTEN_RELEASE_DATE in CMakeLists.txt):
# every file that ships names that version and no other, and no source file
# of what ships types a version in.
# Usage: check_version.sh SOURCE-DIR BUILD-DIR VERSION RELEASE-DATE
set -euo pipefail
source_dir=$1 build=$2 version=$3 release_date=$4
failed=no
fail() { echo "FAIL: $*"; failed=yes; }

# Four numbers with dots: a Windows version, and the form of this project's.
four_parts='[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+'

# What ships is made from res/, src/, cmake/ and scripts/: none types a version in.
typed=$(cd "$source_dir" && grep -rInoE "$four_parts" res src cmake scripts || true)
[ -z "$typed" ] || fail "a version typed in, not taken from the project: $typed"
typed=$(cd "$source_dir" && grep -rInF "$version" res src cmake scripts || true)
[ -z "$typed" ] || fail "the version typed in, not taken from the project: $typed"

# The files made from them name this version, and only it.
generated=("$build/doc/changelog" "$build/doc/blindvakten.1" "$build/res/se.blindvakten.Blindvakten.metainfo.xml")
for file in "$build/src/blindvakten.rc" "$build/src/blindvakten.manifest"; do
    [ -f "$file" ] && generated+=("$file")
done
for file in "${generated[@]}"; do
    [ -f "$file" ] || { fail "$file was not made"; continue; }
    grep -qF "$version" "$file" || fail "$file does not name $version"
    other=$(grep -oE "$four_parts" "$file" | grep -vxF "$version" || true)
    [ -z "$other" ] || fail "$file names another version: $other"
done

# The release, with its date, where software centres and Debian read them.
metainfo="$build/res/se.blindvakten.Blindvakten.metainfo.xml"
releases=$(grep -oE '<release [^>]*>' "$metainfo" || true)
[ "$releases" = "<release version=\"$version\" date=\"$release_date\"/>" ] ||
    fail "the metainfo's releases are not this one on $release_date: $releases"
changelog="$build/doc/changelog"
[ "$(head -n 1 "$changelog")" = "blindvakten ($version) unstable; urgency=medium" ] ||
    fail "the changelog's first line: $(head -n 1 "$changelog")"
stamp=$(grep -m 1 '^ -- ' "$changelog" | sed 's/.*>  //')
[ "$(date -u -d "$stamp" +%F)" = "$release_date" ] || fail "the changelog's date $stamp is not $release_date"
grep -q "^\.TH BLINDVAKTEN 1 \"$(LC_ALL=C date -u -d "$release_date" '+%B %Y')\" \"Blindvakten $version\"" \
    "$build/doc/blindvakten.1" || fail "the manual page's heading: $(head -n 1 "$build/doc/blindvakten.1")"

[ "$failed" = no ] && echo "every shipped file names $version, released $release_date"
[ "$failed" = no ]
