#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The screen kept awake on a bare X server: the X server's own screen saver,
# set to start after one minute, never starts while the clock counts for
# 75 s, and starts within its minute once the clock is paused.
# Without --gtk-portal, the session bus offers no service at all: the X
# server alone keeps the screen on. With it, the bus starts what is installed,
# as on a machine with a plain window manager where GTK programs brought in
# xdg-desktop-portal-gtk: the portal, for want of a back-end for this desktop,
# hands the request to the GTK one, which says yes and passes it to no one.
# The X server must keep the screen on all the same.
#
# Usage: run_screen_x11.sh [--gtk-portal] BLINDVAKTEN CLOSE-WINDOW SCREEN-SAVER-STATE OUTPUT-DIR
set -euo pipefail

gtk_portal=no
if [ "$1" = --gtk-portal ]; then
    gtk_portal=yes
    shift
fi
app=$1 close_window=$2 screen_saver_state=$3 out=$4
wait_pixel=/bin/false
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
xvfb_args=(-s 1)

saver() { "$screen_saver_state"; }
saver_on() { [ "$(saver)" = on ]; }
portal=org.freedesktop.portal.Desktop
# Whether a name has an owner on the session bus.
owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:"$1" 2>/dev/null | grep -q 'boolean true'
}

if [ "$gtk_portal" = yes ]; then
    step "X server with its screen saver after a minute, a session bus that starts what is installed, and the program"
    for program in /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-gtk; do
        [ -x "$program" ] ||
            fail "$program is missing (scripts/test.sh installs xdg-desktop-portal and xdg-desktop-portal-gtk)"
    done
    bus_services=installed
    # No desktop named: the portal picks its GTK back-end for want of another.
    unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION
else
    step "X server with its screen saver after a minute, a session bus with no service, and the program"
fi
start_servers
if [ "$gtk_portal" = yes ]; then
    # Which back-end the portal hands the request to: the destination of its
    # call on the back-ends' interface.
    "${with_us[@]}" dbus-monitor --session "type='method_call',interface='org.freedesktop.impl.portal.Inhibit'" \
        >"$out/back-end-calls.txt" 2>&1 &
    helper_pids+=($!)
fi
# What the program says of the screen goes to its log.
export QT_LOGGING_RULES="blindvakten.screensaver.info=true"
start_program program

step "start the clock; the screen saver stays off while it counts for 75 s"
click 236 374
started=$(now_ms)
if [ "$gtk_portal" = yes ]; then
    # The program's request started it, and the portal handed it to its GTK
    # back-end: the test meets what it is about, whatever other back-ends
    # are installed.
    poll 30 owned "$portal" || fail "the program's request did not start the desktop portal"
    back_end_called() { grep -q 'member=Inhibit$' "$out/back-end-calls.txt"; }
    poll 30 back_end_called || fail "the desktop portal passed the request to no back-end"
    called=$(sed -n 's/.* destination=\([^ ]*\) .*member=Inhibit$/\1/p' "$out/back-end-calls.txt" | head -n 1)
    gtk=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetNameOwner string:org.freedesktop.impl.portal.desktop.gtk 2>/dev/null |
        sed -n 's/.*string "\(.*\)"/\1/p')
    [ -n "$called" ] && [ "$called" = "$gtk" ] ||
        fail "the desktop portal passed the request to $called, not to its GTK back-end ($gtk)"
fi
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
echo "what the program said of the screen:"
grep 'screen' "$out/program.log" | sed 's/^/  /' || true
if [ "$gtk_portal" = yes ]; then
    expected="the screen is kept awake by the desktop portal ($portal), and beside it the X server (MIT-SCREEN-SAVER)"
else
    expected="the screen is kept awake by the X server (MIT-SCREEN-SAVER) alone: no desktop service took the request"
fi
grep -qF "$expected" "$out/program.log" || fail "the program did not say: $expected"
echo "PASS: the X server's screen saver is held off while the clock counts, and only then"
