#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Makes the source archive that the Windows build ships beside the program:
# every file of the checkout as it is now, committed or not, but not what git
# ignores (the build folders), so that it is the source of exactly what was
# built, the scripts that built Qt for Windows and the program among it. Its
# SOURCE-COMMIT says what it was made from; unpacked, it makes the same
# archive again from its own files.
# Usage: source-archive.sh ARCHIVE.tar.gz FOLDER-IN-IT
# Prints what it holds: the commit, and whether there were changes not
# committed.
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
archive=$(realpath -m "$1") prefix=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The checkout's own repository, not one it happens to be unpacked inside.
if [ "$(git -C "$repo_root" rev-parse --show-toplevel 2>/dev/null)" = "$repo_root" ] &&
    git -C "$repo_root" rev-parse --verify -q HEAD >/dev/null 2>&1; then
    # A copy of the index, so that the person's own staging is left as it is.
    export GIT_INDEX_FILE="$work/index"
    git -C "$repo_root" read-tree HEAD
    git -C "$repo_root" add -A
    tree=$(git -C "$repo_root" write-tree)
    commit=$(git -C "$repo_root" rev-parse HEAD)
    if [ "$tree" = "$(git -C "$repo_root" rev-parse 'HEAD^{tree}')" ]; then
        echo "commit $commit" >"$work/SOURCE-COMMIT"
    else
        echo "commit $commit, with changes not committed" >"$work/SOURCE-COMMIT"
    fi
    git -C "$repo_root" archive --format=tar.gz --prefix="$prefix/" --add-file="$work/SOURCE-COMMIT" \
        -o "$archive" "$tree"
elif [ -f "$repo_root/SOURCE-COMMIT" ]; then
    # Unpacked from such an archive: its files as they are, without what the
    # builds made.
    echo "$(cat "$repo_root/SOURCE-COMMIT"), as unpacked from its source archive" >"$work/SOURCE-COMMIT"
    tar -C "$repo_root" --exclude=./build --exclude='./build-*' --exclude=./SOURCE-COMMIT \
        --owner=0 --group=0 --numeric-owner --sort=name \
        --transform="flags=r;s|^\\.|$prefix|" -czf "$archive" . \
        -C "$work" --transform="flags=r;s|^SOURCE-COMMIT|$prefix/SOURCE-COMMIT|" SOURCE-COMMIT
else
    echo "source-archive.sh: $repo_root is neither a git checkout nor an unpacked source archive" >&2
    exit 1
fi
cat "$work/SOURCE-COMMIT"
