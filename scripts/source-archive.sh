#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Makes the source archive that the Windows build ships beside the program:
# every file of the checkout as it is now, committed or not, but not what git
# ignores (the build folders), so that it is the source of exactly what was
# built, the scripts that built Qt for Windows and the program among it.
# Usage: source-archive.sh ARCHIVE.tar.gz FOLDER-IN-IT
# Prints what it holds: the commit, and whether there were changes not
# committed.
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
archive=$(realpath -m "$1") prefix=$2

if ! git -C "$repo_root" rev-parse --verify -q HEAD >/dev/null; then
    echo "source-archive.sh: $repo_root is not a git checkout with a commit" >&2
    exit 1
fi
# A copy of the index, so that the person's own staging is left as it is.
index=$(mktemp)
trap 'rm -f "$index"' EXIT
export GIT_INDEX_FILE="$index"
git -C "$repo_root" read-tree HEAD
git -C "$repo_root" add -A
tree=$(git -C "$repo_root" write-tree)
commit=$(git -C "$repo_root" rev-parse HEAD)
git -C "$repo_root" archive --format=tar.gz --prefix="$prefix/" -o "$archive" "$tree"
if [ "$tree" = "$(git -C "$repo_root" rev-parse 'HEAD^{tree}')" ]; then
    echo "commit $commit"
else
    echo "commit $commit, with changes not committed"
fi
