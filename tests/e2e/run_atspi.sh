#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The clock as a screen reader sees it, through AT-SPI on an accessibility bus
# of the test's own (at-spi-bus-launcher on the test's session bus). The
# program's accessibility turns on when a screen reader appears (its
# ScreenReaderEnabled on the bus), as under Orca, not by force. "Starta" is a
# push button, pressing it through its action starts the clock, and an event
# tells that its name is now "Pausa"; pressing "Inställningar" is answered
# while the dialog it opens is open; meanwhile the clock's buttons are
# unavailable and a press on one fails; the dialog's "Avbryt" closes it.
#
# Usage: run_atspi.sh BLINDVAKTEN CLOSE-WINDOW OUTPUT-DIR
set -euo pipefail

app=$1 close_window=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Debian's python3, which has pyatspi; another python3 may come first on the PATH.
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || fail "pyatspi is not installed (scripts/test.sh installs python3-pyatspi)"

start_servers
step "an accessibility bus and its registry"
# The launcher puts the accessibility bus on the test's session bus; the bus
# ends when the launcher is asked to end (TERM), not when it is killed, so it
# gets TERM when this script dies; the registry, which the bus starts, ends
# with the bus. It keeps whether a screen reader runs in GSettings, here in
# memory: dconf, where it would be kept, is a service that the test's bus does
# not start.
setpriv --pdeathsig TERM env HOME="$work" GSETTINGS_BACKEND=memory /usr/libexec/at-spi-bus-launcher --launch-immediately \
    >"$out/a11y-bus.log" 2>&1 &
launcher_pid=$!
stop_a11y() {
    stop_process "$launcher_pid"
    cleanup
}
trap stop_a11y EXIT
a11y_bus() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
poll 10 a11y_bus || fail "the accessibility bus did not start"

step "a screen reader running, then the program"
unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:ScreenReaderEnabled variant:boolean:true >/dev/null ||
    fail "the accessibility bus did not take ScreenReaderEnabled"
start_program atspi

step "the start button, pressed through AT-SPI"
"$python" "$(dirname "${BASH_SOURCE[0]}")/atspi_press.py" 20 Starta=Pausa +Pausa | tee "$out/atspi.txt" ||
    fail "the screen reader's view (above)"
caption=""
poll 5 eval 'shot pressed; caption=$(ocr pressed 108 348 257 53); [[ "$caption" == *Pausa* ]]' ||
    fail "after the press through AT-SPI the caption on screen read '$caption', not Pausa"

step "the settings button, pressed through AT-SPI, and the dialog's Avbryt"
"$python" "$(dirname "${BASH_SOURCE[0]}")/atspi_press.py" 20 Inställningar +Avbryt | tee "$out/atspi-settings.txt" ||
    fail "the screen reader's view (above)"
poll 5 find_dialog || fail "pressing Inställningar through AT-SPI opened no dialog on screen"
"$python" "$(dirname "${BASH_SOURCE[0]}")/atspi_press.py" 20 '!Pausa' '!Nollställ' | tee "$out/atspi-blocked.txt" ||
    fail "the screen reader's view (above)"
caption=$(shot blocked && ocr blocked 108 348 257 53)
[[ "$caption" == *Paus* ]] && find_dialog ||
    fail "the presses on the blocked clock acted: the start button reads '$caption', or the dialog closed"
"$python" "$(dirname "${BASH_SOURCE[0]}")/atspi_press.py" 20 Avbryt -Avbryt | tee "$out/atspi-cancel.txt" ||
    fail "the screen reader's view (above)"
poll 5 dialog_gone || fail "pressing Avbryt through AT-SPI left the dialog on screen"
close_program 2
echo "PASS: a screen reader finds the buttons as push buttons and presses them, each answered at once"
