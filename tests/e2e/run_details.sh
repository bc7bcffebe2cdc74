#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Details a person notices, with real input on a real X server: the settings
# dialog opens centred over the clock, on a bare X server and under a window
# manager, at every opening and wherever the clock is; a
# time field entered from the keyboard is selected whole; the right button
# held down does not keep the left one from the control under the pointer;
# the window's class matches the menu entry; after a right-held double-click
# that opened the dialog and its cancelling, one click on Starta starts the clock.
#
# Usage: run_details.sh BLINDVAKTEN CLOSE-WINDOW WAIT-PIXEL DESKTOP-ENTRY OUTPUT-DIR
set -euo pipefail

app=$1 close_window=$2 wait_pixel=$3 desktop_entry=$4 out=$5
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_servers
wm_pid=""
trap 'kill "$wm_pid" 2>/dev/null || true; cleanup' EXIT

# The centre of a window's outer frame, as "X Y": its client area and the
# frame extents a window manager put around it.
frame_centre() {
    local id=$1 x y w h left=0 right=0 top=0 bottom=0 extents
    eval "$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=/\1=/p')"
    x=$X y=$Y w=$WIDTH h=$HEIGHT
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
    if [ -n "$extents" ]; then
        IFS=, read -r left right top bottom <<<"$extents"
    fi
    echo "$(((x - left) + (w + left + right) / 2)) $(((y - top) + (h + top + bottom) / 2))"
}
# Whether the dialog's frame is centred over the clock's. 10 px is what a
# person can tell; the placement is exact to a pixel of rounding, so 2 px
# catches a frame left out of the sum.
centred() {
    local mx my dx dy
    main=$(frame_centre "$wid")
    dialog_centre=$(frame_centre "$dialog")
    read -r mx my <<<"$main"
    read -r dx dy <<<"$dialog_centre"
    [ $(((dx - mx) * (dx - mx))) -le 4 ] && [ $(((dy - my) * (dy - my))) -le 4 ]
}
# The dialog is where it stays once centred: a window manager may place it
# in steps, and no count of equal looks tells that it has finished.
expect_centred() {
    local main="" dialog_centre=""
    poll 5 centred || fail "$1: the dialog's centre $dialog_centre stayed more than 2 px from the clock's $main"
    echo "clock's frame centred at $main, the dialog's at $dialog_centre"
}
# Opens the settings by their button, at X along it: two clicks in a row at
# one place would make a double-click, whose second press is no click.
open_settings() {
    click "${1:-428}" 20
    poll 5 find_dialog || fail "the settings button opened no dialog"
}
close_settings() {
    xdotool windowfocus --sync "$dialog" key Escape
    poll 5 dialog_gone || fail "Escape did not close the dialog"
}
time_text() { shot "$1"; ocr "$1" 6 203 477 128 0123456789:; }
expect_time() {
    local name=$1 want=$2 seen=""
    poll 5 eval 'seen=$(time_text "$name"); [ "$seen" = "$want" ]' || fail "$name: the time display reads '$seen', not $want"
}

step "the window's class matches the menu entry"
start_program details
wm_class=$(xprop -id "$wid" WM_CLASS | sed -n 's/.*= //p')
entry_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
echo "WM_CLASS $wm_class, StartupWMClass $entry_class"
[[ "$wm_class" == *"\"$entry_class\""* ]] || fail "WM_CLASS $wm_class does not name $entry_class"

step "the dialog opens centred, every time, on a bare X server"
for opening in 1 2; do
    open_settings $((380 + 60 * (opening - 1)))
    expect_centred "bare X, opening $opening"
    close_settings
done

step "entering a time field from the keyboard selects it"
# At opening the minutes field is entered: one digit replaces both, and a
# field whose second position is empty reads as no number (0 minutes).
open_settings 400
xdotool windowfocus --sync "$dialog" type 5
xdotool key Return
poll 5 dialog_gone || fail "Enter did not close the dialog"
expect_time typed-minute "00:00:01"
# By Tab into the seconds field: "7" replaces "01" and reads as no number.
open_settings 460
xdotool windowfocus --sync "$dialog" type 15
xdotool key Tab type 7
xdotool key Return
poll 5 dialog_gone || fail "Enter did not close the dialog"
expect_time tabbed-second "00:15:00"

# Runs COMMAND... with the right button held down at X,Y of the window.
right_held_at() {
    local x=$1 y=$2
    shift 2
    xdotool mousemove --window "$wid" "$x" "$y" mousedown 3
    "$@"
    xdotool mouseup 3
}

step "the right button held on the big blind does not capture the left"
right_held_at 140 94 click 150 374
caption=""
poll 5 eval 'shot started; caption=$(ocr started 108 348 257 53); [[ "$caption" == *Pausa* ]]' ||
    fail "a left click on Starta with the right button held on the figure read '$caption', not Pausa"
click 330 374
right_held_at 140 94 double_click 244 267
poll 5 find_dialog || fail "a double-click on the time display with the right button held opened no dialog"
close_settings

step "after the right-held double-click that opened the dialog, one click on Starta is a click"
# The double-click's last release went to the clock while the dialog blocked
# it; the clock must not wait for it still.
poll 5 eval 'shot reset-before; caption=$(ocr reset-before 108 348 257 53); [[ "$caption" == *Starta* ]]' ||
    fail "the clock is not idle before the step: the caption read '$caption'"
click 150 374
poll 5 eval 'shot after-dialog; caption=$(ocr after-dialog 108 348 257 53); [[ "$caption" == *Pausa* ]]' ||
    fail "one click on Starta after the dialog was cancelled read '$caption', not Pausa"
click 220 385
poll 5 eval 'shot paused-again; caption=$(ocr paused-again 108 348 257 53); [[ "$caption" == *Starta* ]]' ||
    fail "a second click on Starta did not pause the clock: the caption read '$caption'"

step "a double-click on the figure steps down while the right button is held, wherever it was pressed"
double_click 140 94
right_held_at 5 410 double_click 140 94
blinds=""
poll 5 eval 'shot down; blinds="$(ocr down 12 40 260 108 0123456789)/$(ocr down 292 72 185 78 0123456789)"; [ "$blinds" = 50/25 ]' ||
    fail "after up and a step down with the right button held elsewhere the blinds read '$blinds', not 50/25"

# A slide that the clock must not take as a click shows only in what comes
# after it: each is followed by an action whose outcome on screen differs if
# the slide had clicked.
step "with the right button held, a press and a release on different controls click nothing"
poll 5 eval 'shot paused; caption=$(ocr paused 108 348 257 53); [[ "$caption" == *Starta* ]]' ||
    fail "the clock is not paused: the caption read '$caption'"
double_click 140 94
# From Starta onto Nollställ: a reset would put the blinds back to 50/25.
right_held_at 5 410 xdotool mousemove --window "$wid" 150 374 mousedown 1 mousemove --window "$wid" 328 20 mouseup 1
double_click 140 94
poll 5 eval 'shot slid-to-reset; blinds="$(ocr slid-to-reset 12 40 260 108 0123456789)/$(ocr slid-to-reset 292 72 185 78 0123456789)"; [ "$blinds" = 200/100 ]' ||
    fail "after a slide from Starta onto Nollställ and a step up the blinds read '$blinds', not 200/100"
caption=$(ocr slid-to-reset 108 348 257 53)
[[ "$caption" == *Starta* ]] || fail "a slide from Starta onto Nollställ changed the caption to '$caption'"
# From the background onto Starta: had it started the clock, the click
# after it would pause it again.
right_held_at 5 410 xdotool mousemove --window "$wid" 50 340 mousedown 1 mousemove --window "$wid" 150 374 mouseup 1
click 150 374
poll 5 eval 'shot slid-to-start; caption=$(ocr slid-to-start 108 348 257 53); [[ "$caption" == *Pausa* ]]' ||
    fail "after a slide from the background onto Starta and a click the caption read '$caption', not Pausa"

step "the dialog opens centred under a window manager, every time and wherever the clock is"
close_program 2
"${with_us[@]}" openbox --sm-disable >"$out/openbox.log" 2>&1 &
wm_pid=$!
poll 10 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || fail "openbox did not start"
start_program details-wm
for opening in 1 2 3; do
    if [ "$opening" = 3 ]; then
        xdotool windowmove "$wid" 40 30
        poll 5 eval '[ "$(frame_centre "$wid")" != "$before" ]' || fail "openbox did not move the clock window"
    fi
    # shellcheck disable=SC2034 # read in the evaluated condition above, at the next opening
    before=$(frame_centre "$wid")
    open_settings $((380 + 30 * (opening - 1)))
    expect_centred "openbox, opening $opening"
    close_settings
done
close_program 2
echo "PASS: the details a person notices are right"
