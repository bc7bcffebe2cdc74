#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The clock as a native Wayland client, in weston. Weston's X11 backend draws
# its screen into a private Xvfb, where the screenshot and input tools of the
# other end-to-end tests see it and drive it; the program itself talks only
# Wayland. The window shows at its designed size, Starta counts, a 3-second
# level set in the settings dialog runs out with the flash, the two tones and
# the fanfare, and the close button of the window's title bar (drawn by Qt:
# weston draws none) ends the program with exit code 0.
#
# Usage: run_wayland.sh BLINDVAKTEN WAIT-PIXEL SOUND-SPANS OUTPUT-DIR
# Screenshots and recordings stay in OUTPUT-DIR for a person to look at.
set -euo pipefail

app=$1 wait_pixel=$2 sound_spans=$3 out=$4
# No X window to close here: the window is closed by its own close button.
close_window=""
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

weston_pid=""
stop_weston() {
    stop_process "$weston_pid"
    cleanup
}
trap stop_weston EXIT

step "X server, audio server, weston on the X server"
start_servers 1280x1024x24
# No on-screen keyboard over the dialog, no screen blanking, and no
# animation: a window is where it stays from its first frame.
printf '[core]\nidle-time=0\n[input-method]\npath=\n[shell]\nanimation=none\nclose-animation=none\nstartup-animation=none\n' \
    >"$work/weston.ini"
"${with_us[@]}" weston --config="$work/weston.ini" --backend=x11-backend.so --use-pixman --width=1024 --height=768 \
    --socket=blindvakten-e2e >"$out/weston.log" 2>&1 &
weston_pid=$!
poll 10 test -S "$XDG_RUNTIME_DIR/blindvakten-e2e" || fail "weston did not start"
poll 10 grep -q 'x11 output .*, window id' "$out/weston.log" || fail "weston made no window on the X server"
# Weston's screen: everything below happens in this X window.
wid=$(sed -n 's/.*x11 output .*, window id \([0-9]*\).*/\1/p' "$out/weston.log" | head -n 1)

step "the program, as a Wayland client"
"${with_us[@]}" env -u DISPLAY WAYLAND_DISPLAY=blindvakten-e2e QT_QPA_PLATFORM=wayland "$app" >"$out/program.log" 2>&1 &
app_pid=$!

# shellcheck disable=SC2032 # a function of this script, not the terminal multiplexer
screen() { import -window "$wid" "$out/$1.png"; }
# The box around the pixels of the window's green in a screenshot of the
# screen, as W H X Y.
green_box() {
    convert "$out/$1.png" -fill black +opaque 'rgb(0,128,0)' -format '%@' info: 2>/dev/null | tr 'x+' '  '
}
# The clock's client area on the screen, found by its pixels (Wayland
# windows are no X windows): the green box is as wide as the client area, and
# the green run down its left edge (3 px wide, left of every control) is as
# high as it. The title bar above it holds a little green of the icon. Sets
# cx, cy, cw and ch.
find_client_area() {
    local box column x y w h
    # shellcheck disable=SC2033 # this script's function screen, not the multiplexer
    screen screen
    box=$(green_box screen)
    [ -n "$box" ] || return 1
    read -r w h x y <<<"$box"
    # ImageMagick gives an empty box as 0x0 at the far corner: no window yet.
    [ "${w:-0}" -gt 0 ] && [ "${h:-0}" -gt 0 ] || return 1
    column=$(convert "$out/screen.png" -crop "3x768+$x+0" +repage -fill black +opaque 'rgb(0,128,0)' \
        -format '%@' info: 2>/dev/null | tr 'x+' '  ')
    [ -n "$column" ] || return 1
    read -r _ ch _ cy <<<"$column"
    [ "${ch:-0}" -gt 0 ] || return 1
    cx=$x cw=$w
}
# Found once the area found is the whole client area, drawn: the designed
# size, with the start button's colour where it belongs.
placed() {
    find_client_area && [ "${cw}x${ch}" = "489x414" ] &&
        [ "$(convert "$out/screen.png" -format "%[fx:round(255*p{$((cx + 113)),$((cy + 353))}.g)]" info:)" = 89 ]
}
poll 10 placed || fail "no window of the clock's green, 489 x 414 with its start button, appeared on weston's screen"
echo "client area ${cw}x${ch} at $cx,$cy on weston's screen"

# The shared steps, in the client area's coordinates.
shot() {
    # shellcheck disable=SC2033 # this script's function screen, not the multiplexer
    screen screen
    convert "$out/screen.png" -crop "489x414+$cx+$cy" +repage "$out/$1.png"
}
click() { xdotool mousemove --window "$wid" $((cx + $1)) $((cy + $2)) click 1; }
double_click() { xdotool mousemove --window "$wid" $((cx + $1)) $((cy + $2)) click --repeat 2 --delay 80 1; }
wait_pixel() { "$wait_pixel" "$wid" $((cx + $1)) $((cy + $2)) "$3" "$4"; }

step "first frame: the designed size, the figures"
[ "${cw}x${ch}" = "489x414" ] || fail "the client area is ${cw}x${ch}, not 489x414"
expect_figures first "50/25/00:15:00"

step "Starta counts"
# Weston follows the X server's pointer only once it is ready for input, and
# a click before that lands where its own pointer still is (on the panel's
# terminal launcher). The pointer comes into weston's window from outside it
# (the X screen is larger), onto Starta, until weston draws it there, and the
# click comes where it is. The pointer is told by the pixels it changes on the
# button, not by its colours: those are the system's cursor theme's.
convert "$out/screen.png" -crop "12x12+$((cx + 120))+$((cy + 360))" +repage "$out/no-pointer.png"
pointer_on_start() {
    xdotool mousemove 1200 1000 mousemove --window "$wid" $((cx + 120)) $((cy + 360))
    screen pointer
    convert "$out/pointer.png" -crop "12x12+$((cx + 120))+$((cy + 360))" +repage "$out/pointer-crop.png"
    [ "$(compare -metric AE "$out/no-pointer.png" "$out/pointer-crop.png" null: 2>&1 || true)" -gt 10 ]
}
poll 5 pointer_on_start || fail "weston never drew the pointer on Starta"
xdotool click 1
time_left=""
poll 5 eval 'shot counting; time_left=$(ocr counting 6 203 477 128 0123456789:); [[ "$time_left" == 00:14:5? ]]' ||
    fail "after Starta the time display read '$time_left', not 00:14:5x"
click 328 20
expect_figures reset "50/25/00:15:00"

step "a level length of 3 seconds, typed into the settings dialog"
# The dialog is wherever weston puts it, beside the clock or over it, so it
# is not looked for by place: it opens with its minutes selected, in the
# active window's selection colour, which nothing else on the screen has.
# Seen, the dialog has the keyboard that the typing below needs.
dialog_open() {
    local box
    screen dialog
    box=$(convert "$out/dialog.png" -fill black +opaque 'srgb(48,140,198)' -format '%@' info: 2>/dev/null)
    # An empty box is 0x0 at the far corner.
    [ -n "$box" ] && [ "${box%%x*}" != 0 ]
}
! dialog_open || fail "the selection colour that tells the dialog is on the screen before the dialog"
double_click 244 267
poll 5 dialog_open || fail "double-clicking the time display opened no dialog"
# Weston gives the keyboard to the dialog that has just appeared.
xdotool type --delay 30 00
xdotool key Tab
xdotool type --delay 30 03
screen dialog-typed
xdotool key Return
# The time display shows the new length only once the dialog was accepted
# and closed.
expect_figures length "50/25/00:00:03"

step "run the level out"
run_level_out 100/50

step "close the window by its title bar's close button"
# Qt's title bar: its close button stands 16 px above the client area and
# 15 px in from its right edge.
started=$(now_ms)
xdotool mousemove --window "$wid" $((cx + cw - 15)) $((cy - 16)) click 1
poll 2 bash -c "! kill -0 $app_pid 2>/dev/null" ||
    { screen not-closed; fail "the program still runs 2 s after its close button was clicked"; }
code=0
wait "$app_pid" || code=$?
app_pid=""
echo "closed in $(($(now_ms) - started)) ms, exit code $code"
[ "$code" -eq 0 ] || fail "the program exited with code $code"
[ ! -s "$out/program.log" ] || fail "the program printed: $(cat "$out/program.log")"
echo "PASS: the clock works as a native Wayland client"
