#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Runs a Windows test program under Wine, for CTest and the Wine tests: Qt's
# variables reach it the way Wine passes them (WINEQT_X arrives as QT_X), and
# QtTest's report, which does not reach standard output through Wine, is
# written to a file and shown from there.
# Usage: wine_run.sh PROGRAM.exe [TEST-FUNCTION...]   (WINEPREFIX set)
set -euo pipefail
program=$1
shift
while read -r name; do
    export "WINE$name=${!name}"
done < <(compgen -e | grep '^QT_' || true)
export WINEDEBUG=${WINEDEBUG:--all}
report=$(mktemp)
trap 'rm -f "$report"' EXIT
code=0
wine "$program" -o "$(winepath -w "$report"),txt" "$@" || code=$?
cat "$report"
exit "$code"
