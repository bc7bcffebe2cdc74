#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Closing the clock window in every state the clock can be in: the program
# must end within a second, with exit code 0, and print nothing.
#
# Usage: run_close.sh BLINDVAKTEN CLOSE-WINDOW WAIT-PIXEL OUTPUT-DIR
set -euo pipefail

app=$1 close_window=$2 wait_pixel=$3 out=$4
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_servers

# Presses on the start button, each at another place so that two presses in
# a row are never taken for a double-click. The X server hands the program
# the clicks before the close request, so no press needs waiting for.
press_start() { click "$1" 374; }

# Starts the program, brings it into a state and closes it. Under a fault of
# the sound server (a third argument "fault") the program may note the fault
# in its log; otherwise it prints nothing.
close_in() {
    local state=$1 into=$2 fault=${3:-}
    step "$state"
    start_program "$state"
    "$into"
    close_program 1
    echo "closed in $closed_ms ms"
    if [ -z "$fault" ]; then
        [ ! -s "$out/$state.log" ] || fail "$state: the program printed: $(cat "$out/$state.log")"
    else
        sed 's/^/  noted: /' "$out/$state.log"
        kill -CONT "$pulse_pid"
    fi
}

# Waits until the start button's caption reads as the pattern: the clock is
# in the state to close in before the close is sent.
expect_caption() {
    # shellcheck disable=SC2034 # pattern and state are read in the evaluated condition
    local pattern=$1 state=$2 caption=""
    poll 5 eval 'shot "$state-caption"; caption=$(ocr "$state-caption" 108 348 257 53); [[ "$caption" == $pattern ]]' ||
        fail "$state: the start button read '$caption' before closing"
}

idle() { expect_caption '*Starta*' idle; }
running() { press_start 150; expect_caption '*Pausa*' running; }
# Only a pause turns "Pausa" back into "Starta".
paused() {
    press_start 150
    expect_caption '*Pausa*' paused
    press_start 330
    expect_caption '*Starta*' paused
}
# A 1-second level runs out and its 1.2-second flash ends on the normal green.
waiting() {
    set_level_length 00 01
    press_start 236
    wait_pixel 5 410 0,255,0 5000 || fail "waiting: the level end did not flash"
    # The flash changes colour every 100 ms: once no lime shows for 150 ms it is over.
    poll 5 eval '! wait_pixel 5 410 0,255,0 150 2>/dev/null' || fail "waiting: the flash did not end"
    expect_caption '*Forts*' waiting
}
mid_flash() {
    set_level_length 00 01
    press_start 236
    wait_pixel 5 410 0,255,0 5000 || fail "mid-flash: the level end did not flash"
}
during_beep() { click 328 20; }
settings_open() {
    click 428 20
    poll 5 find_dialog || fail "the settings button opened no dialog"
}

close_in idle idle
close_in running running
close_in paused paused
close_in waiting waiting
close_in mid-flash mid_flash
close_in during-beep during_beep
close_in settings-open settings_open

# The server stops answering: a beep waits for it no longer than its deadline,
# and the window still closes at once.
server_stopped() {
    click 328 20
    kill -STOP "$pulse_pid"
    click 150 374
    click 328 20
}
# The output in use goes away while the clock runs.
output_removed() {
    local module
    module=$(pactl load-module module-null-sink sink_name=projector rate=48000 channels=2)
    pactl set-default-sink projector
    click 328 20
    pactl unload-module "$module"
    click 150 374
    click 328 20
}
close_in server-stopped server_stopped fault
close_in output-removed output_removed fault
echo "PASS: the program closes in every state"
