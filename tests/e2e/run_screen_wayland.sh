#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The screen kept awake on a wlroots compositor with no desktop service: the
# clock runs as a native Wayland client in cage (its X11 backend draws into
# a private Xvfb, where screenshots and clicks reach it), with swayidle set
# to 3 s. Before the clock starts, the idle command runs (the test can see
# idleness); while the clock counts for 20 s it never runs; after "Pausa" it
# runs again. cage refuses to run as root: as root, cage and everything in
# it run as the unprivileged user nobody.
#
# Usage: run_screen_wayland.sh BLINDVAKTEN OUTPUT-DIR
set -euo pipefail

app=$1 out=$2
close_window="" wait_pixel=/bin/false
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

step "X server, and cage on it with swayidle and the program"
start_servers
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    user=nobody
    as_user=(runuser -u "$user" --)
    chmod 711 "$work"
else
    user=$(id -un)
fi
# What the user may reach: its runtime folder, the folder that swayidle
# marks idleness in, and copies of the program and of what cage starts.
mkdir -m 700 "$work/user-runtime"
mkdir -m 755 "$work/idle"
chown "$user" "$work/user-runtime" "$work/idle"
install -m 755 "$app" "$work/blindvakten"
idle_file=$work/idle/now
cat >"$work/in-cage.sh" <<INNER
#!/bin/sh
setpriv --pdeathsig KILL swayidle -w timeout 3 'touch $idle_file' resume 'rm -f $idle_file' &
exec setpriv --pdeathsig KILL env QT_QPA_PLATFORM=wayland $work/blindvakten
INNER
chmod 755 "$work/in-cage.sh"
# No session bus: no desktop service to ask.
"${with_us[@]}" "${as_user[@]}" setpriv --pdeathsig KILL env -u PULSE_SERVER \
    DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$work/user-runtime" WLR_BACKENDS=x11 WLR_RENDERER=pixman \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent QT_LOGGING_RULES="blindvakten.screensaver.info=true" \
    cage -d -- "$work/in-cage.sh" >"$out/cage.log" 2>&1 &
app_pid=$!
# cage's output is the one window on the X server; the clock fills it, its
# client area at 0,0 (no title bar: cage draws none and asks Qt for none).
cage_window() { wid=$(xwininfo -root -children | awk '/^ +0x/ {print $1; exit}'); [ -n "$wid" ]; }
poll 10 cage_window || fail "cage made no window on the X server"
start_button_shown() { shot first 2>/dev/null && [ "$(pixel first 113 353)" = "0,89,0" ]; }
poll 10 start_button_shown || fail "the clock did not show in cage"
idle() { test -e "$idle_file"; }
awake() { ! idle; }

step "untouched, the compositor goes idle after 3 s"
poll 15 idle || fail "swayidle never ran its idle command: the test could see nothing"

step "Starta: the compositor stays awake while the clock counts for 20 s"
click 236 374
poll 5 awake || fail "swayidle did not resume on the click"
started=$(now_ms)
while [ $(($(now_ms) - started)) -lt 20000 ]; do
    awake || fail "the compositor went idle $(($(now_ms) - started)) ms after the clock started"
    sleep 0.1
done
caption=$(shot running && ocr running 108 348 257 53)
[[ "$caption" == *Paus* ]] || fail "the start button reads '$caption', not Pausa: the clock is not counting"

step "Pausa: the compositor goes idle again"
click 236 374
paused=$(now_ms)
poll 15 idle || fail "swayidle did not run its idle command within 15 s of the pause"
echo "idle $(($(now_ms) - paused)) ms after the pause"
grep -qF "the screen is kept awake by the Wayland compositor (idle inhibit) alone" "$out/cage.log" ||
    fail "the program did not say that the compositor keeps the screen awake"
echo "PASS: the compositor is kept awake while the clock counts, and only then"
