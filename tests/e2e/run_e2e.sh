#!/usr/bin/env bash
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
geometry=$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
echo "window $wid, client area $geometry"
[ "$geometry" = "489x414" ] || fail "the client area is $geometry, not 489x414"

# The figures on show, read afresh until they are as expected or 5 s pass.
big_small_time() {
    shot "$1"
    echo "$(ocr "$1" 12 40 260 108 0123456789)/$(ocr "$1" 292 72 185 78 0123456789)/$(ocr "$1" 6 203 477 128 0123456789:)"
}
expect_figures() {
    local name=$1 expected=$2 seen="" deadline=$(($(now_ms) + 5000))
    while :; do
        seen=$(big_small_time "$name")
        [ "$seen" = "$expected" ] && return 0
        [ "$(now_ms)" -lt $deadline ] || fail "$name: read big/small/time as '$seen', expected '$expected'"
        sleep 0.05
    done
}
record() {
    "${with_us[@]}" parec -d test.monitor --format=s16le --rate=48000 --channels=1 --latency-msec=10 >"$out/$1.raw" &
    rec_pid=$!
    poll 5 test -s "$out/$1.raw" || fail "nothing recorded from the sink"
}
# The sounds in a recording so far, into NAME.sounds.
sound_spans() { "$sound_spans" "$out/$1.raw" >"$out/$1.sounds"; }
stop_recording() {
    kill -INT "$rec_pid"
    wait "$rec_pid" || true
    rec_pid=""
    sound_spans "$1"
    echo "heard (start ms, length ms, Hz):"
    sed 's/^/  /' "$out/$1.sounds"
}
# Whether a recording holds a sound of this frequency and length, each within a tolerance.
heard() {
    awk -v f="$2" -v l="$3" -v df="$4" -v dl="$5" \
        '($3 - f) ^ 2 <= df ^ 2 && ($2 - l) ^ 2 <= dl ^ 2 { found = 1 } END { exit !found }' "$out/$1.sounds"
}
heard_in_order() {
    awk '
        stage == 0 && ($3 - 400) ^ 2 <= 25 && ($2 - 60) ^ 2 <= 225 { stage = 1; next }
        stage == 1 && ($3 - 300) ^ 2 <= 25 && ($2 - 100) ^ 2 <= 225 { stage = 2; next }
        stage == 2 && $2 >= 1700 && $2 <= 2100 { stage = 3 }
        END { exit stage != 3 }' "$out/$1.sounds"
}

step "first frame"
expect_figures first "50/25/00:15:00"
for place in "btnStart 113 353" "btnSettings 375 30" "btnReset 291 30"; do
    set -- $place
    colour=$(pixel first "$2" "$3")
    [ "$colour" = "0,89,0" ] || fail "$1 at $2,$3 is $colour, not 0,89,0"
done
colour=$(pixel first 5 410)
[ "$colour" = "0,128,0" ] || fail "the window at 5,410 is $colour, not 0,128,0"

step "double-click steps the blinds up, and down while the right button is held"
double_click 140 94
expect_figures up "100/50/00:15:00"
xdotool mousemove --window "$wid" 140 94 mousedown 3 click --repeat 2 --delay 80 1 mouseup 3
expect_figures down "50/25/00:15:00"

step "a level length of 3 seconds, typed into the settings dialog"
set_level_length 00 03
expect_figures length "50/25/00:00:03"

step "run the level out"
record level-end
click 236 374
wait_pixel 5 410 0,255,0 8000 || fail "the window never flashed lime"
# The fanfare lasts about two seconds; the counter moves on meanwhile.
poll 10 eval 'sound_spans level-end && heard_in_order level-end' ||
    { stop_recording level-end; fail "did not hear 400 Hz for 60 ms, 300 Hz for 100 ms and then the fanfare"; }
stop_recording level-end
waiting_display() {
    shot waiting
    message=$(ocr waiting 6 203 477 100)
    caption=$(ocr waiting 108 348 257 53)
    blinds="$(ocr waiting 12 40 260 108 0123456789)/$(ocr waiting 292 72 185 78 0123456789)"
    [[ "$message" == *Blindsh* && "$caption" == *Forts* && "$blinds" = "100/50" ]]
}
poll 5 waiting_display ||
    fail "waiting: the time box reads '$message' (not Blindshöjning!), the start button '$caption' (not Fortsätt), the blinds '$blinds' (not 100/50)"

step "reset"
record reset
click 328 20
expect_figures reset "50/25/00:00:03"
poll 5 eval 'sound_spans reset && heard reset 400 60 5 15' ||
    { stop_recording reset; fail "reset sounded no 400 Hz tone of 60 ms"; }
stop_recording reset

step "close the window"
close_program 2
[ ! -s "$out/program.log" ] || fail "the program printed: $(cat "$out/program.log")"
echo "PASS: the clock works end to end"
