#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The clock as a person uses it, in a real X server with real sound: look at
# the first frame, step the blinds with the mouse, set a 3-second level in the
# settings dialog by keyboard, run it out, see the flash and the waiting
# display, hear the tones and the fanfare, reset, and close the window.
#
# Usage: run_e2e.sh BLINDVAKTEN CLOSE-WINDOW WAIT-PIXEL SOUND-SPANS OUTPUT-DIR
# Screenshots and recordings stay in OUTPUT-DIR for a person to look at.
set -euo pipefail

app=$1 close_window=$2 wait_pixel=$3 sound_spans=$4 out=$5
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

step "X server, audio server and the program"
start_servers
start_program program

step "first frame"
expect_first_frame

step "double-click steps the blinds up, and down while the right button is held"
double_click 140 94
expect_figures up "100/50/00:15:00"
xdotool mousemove --window "$wid" 140 94 mousedown 3 click --repeat 2 --delay 80 1 mouseup 3
expect_figures down "50/25/00:15:00"

step "a level length of 3 seconds, typed into the settings dialog"
set_level_length 00 03
expect_figures length "50/25/00:00:03"

step "run the level out"
run_level_out 100/50

step "reset"
reset_and_hear

step "close the window"
close_program 2
[ ! -s "$out/program.log" ] || fail "the program printed: $(cat "$out/program.log")"
echo "PASS: the clock works end to end"
