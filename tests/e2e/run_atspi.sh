#!/usr/bin/env bash
# The clock as a screen reader sees it, through AT-SPI on an accessibility bus
# of the test's own (at-spi-bus-launcher on the test's session bus): "Starta" is a push button, pressing it through its
# action starts the clock, and its name follows the caption; pressing
# "Inställningar" is answered at once and opens the dialog, whose "Avbryt"
# closes it. Every press is answered within half a second.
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
# dies with the launcher, and the registry, which the bus starts, with the bus.
"${with_us[@]}" env HOME="$work" /usr/libexec/at-spi-bus-launcher --launch-immediately >"$out/a11y-bus.log" 2>&1 &
launcher_pid=$!
stop_a11y() {
    kill "$launcher_pid" 2>/dev/null || true
    wait "$launcher_pid" 2>/dev/null || true
    cleanup
}
trap stop_a11y EXIT
a11y_bus() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
poll 10 a11y_bus || fail "the accessibility bus did not start"

step "the start button, pressed through AT-SPI"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_program atspi
"$python" "$(dirname "${BASH_SOURCE[0]}")/atspi_press.py" 20 Starta +Pausa | tee "$out/atspi.txt" ||
    fail "the screen reader's view (above)"
caption=""
poll 5 eval 'shot pressed; caption=$(ocr pressed 108 348 257 53); [[ "$caption" == *Pausa* ]]' ||
    fail "after the press through AT-SPI the caption on screen read '$caption', not Pausa"

step "the settings button, pressed through AT-SPI, and the dialog's Avbryt"
"$python" "$(dirname "${BASH_SOURCE[0]}")/atspi_press.py" 20 Inställningar +Avbryt | tee "$out/atspi-settings.txt" ||
    fail "the screen reader's view (above)"
poll 5 find_dialog || fail "pressing Inställningar through AT-SPI opened no dialog on screen"
"$python" "$(dirname "${BASH_SOURCE[0]}")/atspi_press.py" 20 Avbryt -Avbryt | tee "$out/atspi-cancel.txt" ||
    fail "the screen reader's view (above)"
poll 5 dialog_gone || fail "pressing Avbryt through AT-SPI left the dialog on screen"
close_program 2
echo "PASS: a screen reader finds the buttons as push buttons and presses them, each answered at once"
