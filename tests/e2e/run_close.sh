#!/usr/bin/env bash
# Closing the clock window in every state the clock can be in: the program
# must end within a second, with exit code 0, and print nothing.
#
# Usage: run_close.sh BLINDVAKTEN CLOSE-WINDOW OUTPUT-DIR
set -euo pipefail

app=$1 close_window=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_servers

# The button presses, apart by more than a double-click's time.
press_start() { click 236 374; sleep 0.6; }

close_in() {
    local state=$1
    shift
    step "$state"
    start_program "$state"
    "$@"
    close_program 1
    [ ! -s "$out/$state.log" ] || fail "$state: the program printed: $(cat "$out/$state.log")"
    echo "closed in $closed_ms ms"
}

idle() { :; }
running() { press_start; }
paused() { press_start; press_start; }
# A 1-second level runs out; its flash lasts 1.2 s.
waiting() { set_level_length 00 01; press_start; sleep 2.8; }
mid_flash() { set_level_length 00 01; click 236 374; sleep 1.4; }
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
echo "PASS: the program closes in every state"
