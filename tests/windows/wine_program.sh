# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The Windows program under Wine, used as a person does: the window and its
# figures read by OCR, a 3-second level typed into the settings dialog and
# run out, the lime flash, the tones and the fanfare heard, a reset, and the
# window closed through the window system, which ends the program within a
# second with exit code 0. Sourced by run_wine.sh, with its servers and prefix.
# shellcheck shell=bash
# shellcheck disable=SC2154 # the variables it uses come from run_wine.sh and tests/e2e/lib.sh

# lib.sh starts "$app"; Wine starts the program.
app="$work/blindvakten-under-wine"
printf '#!/bin/sh\nexec wine "%s"\n' "$(winepath -w "$win_build/Blindvakten/blindvakten.exe")" >"$app"
chmod +x "$app"
unset WINEPATH
started=$(now_ms)
start_program program
echo "the window appeared $(($(now_ms) - started)) ms after the start"
expect_first_frame

double_click 140 94
expect_figures up "100/50/00:15:00"
set_level_length 00 03
expect_figures length "100/50/00:00:03"

run_level_out 200/100

reset_and_hear

# As Windows does for the owner of a modal dialog, a close request to the
# clock while its settings are open does nothing; once the dialog is closed,
# the clock closes.
click 428 20
poll 5 find_dialog || fail "the settings button opened no dialog"
"$close_window" "$wid"
# The key goes through the X server's keyboard, pressed and released both: a
# key sent to a window (--window) is pressed through the keyboard while the
# window has the focus and released to the window once it has not, and the
# dialog closes between the two; the server then holds Escape down and
# repeats it into every window that takes the focus after.
xdotool windowfocus --sync "$dialog" && xdotool key Escape || fail "xdotool could not press Escape in the dialog"
poll 5 dialog_gone || fail "Escape did not close the dialog"
kill -0 "$app_pid" 2>/dev/null && find_window || fail "the clock closed while its settings dialog was open"

close_program 1
echo "closed in $closed_ms ms, exit code 0"
