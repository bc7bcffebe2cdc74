#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The screen kept awake on a bare X server, with no desktop service on the
# session bus to ask: the X server's own screen saver, set to start after one
# minute, never starts while the clock counts for 75 s, and starts within its
# minute once the clock is paused.
#
# Usage: run_screen_x11.sh BLINDVAKTEN CLOSE-WINDOW SCREEN-SAVER-STATE OUTPUT-DIR
set -euo pipefail

app=$1 close_window=$2 screen_saver_state=$3 out=$4
wait_pixel=/bin/false
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
xvfb_args=(-s 1)

saver() { "$screen_saver_state"; }
saver_on() { [ "$(saver)" = on ]; }

step "X server with its screen saver after a minute, a session bus with no service, and the program"
start_servers
# What the program says of the screen goes to its log.
export QT_LOGGING_RULES="blindvakten.screensaver.info=true"
start_program program

step "start the clock; the screen saver stays off while it counts for 75 s"
click 236 374
started=$(now_ms)
while [ $(($(now_ms) - started)) -lt 75000 ]; do
    state=$(saver)
    [ "$state" != on ] || fail "the screen saver started $(($(now_ms) - started)) ms after the clock did"
    sleep 0.2
done
caption=$(shot running && ocr running 108 348 257 53)
[[ "$caption" == *Paus* ]] || fail "the start button reads '$caption', not Pausa: the clock is not counting"
echo "the screen saver stayed off for 75 s while the clock counted"

step "pause; the screen saver starts within its minute"
click 236 374
paused=$(now_ms)
poll 75 saver_on || fail "the screen saver did not start within 75 s of the pause (it is $(saver))"
echo "the screen saver started $(($(now_ms) - paused)) ms after the pause"

step "close the window"
close_program 2
grep -q "the X server" "$out/program.log" ||
    fail "the program did not say that the X server keeps the screen awake: $(cat "$out/program.log")"
echo "PASS: the X server's screen saver is held off while the clock counts, and only then"
