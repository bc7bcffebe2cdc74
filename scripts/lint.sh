#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The checks that keep the repository tidy, run by scripts/test.sh (and so by
# CI) before anything is built: the C++ formatted as .clang-format says,
# every shell script through shellcheck (.shellcheckrc), and the licenses of every
# file (reuse lint).
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"

echo "== format"
bash scripts/format.sh --check

echo "== shellcheck"
if [ -e .git ]; then
    mapfile -t scripts < <(git ls-files -- '*.sh' .ci/run)
else
    mapfile -t scripts < <(find . -name '*.sh' -not -path './build*' | LC_ALL=C sort; echo .ci/run)
fi
shellcheck -x "${scripts[@]}"
echo "${#scripts[@]} shell scripts without findings"

echo "== licenses"
reuse lint
