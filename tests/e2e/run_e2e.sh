#!/usr/bin/env bash
# The clock as a person uses it, in a real X server with real sound: look at
# the first frame, step the blinds with the mouse, set a 3-second level in the
# settings dialog by keyboard, run it out, see the flash and the waiting
# display, hear the tones and the fanfare, reset, and close the window.
#
# Usage: run_e2e.sh BLINDVAKTEN CLOSE-WINDOW SOUND-SPANS OUTPUT-DIR
# Screenshots and recordings stay in OUTPUT-DIR for a person to look at.
set -euo pipefail

app=$1 close_window=$2 sound_spans=$3 out=$4
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
xvfb_pid="" pulse_pid="" app_pid="" rec_pid=""

cleanup() {
    local pid
    for pid in "$rec_pid" "$app_pid" "$pulse_pid" "$xvfb_pid"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

step() { echo "== $*"; }
fail() {
    echo "FAIL: $*" >&2
    echo "Screenshots and recordings are in $out" >&2
    exit 1
}

# Polls a command every 10 ms until it succeeds or AT_MOST seconds pass.
poll() {
    local at_most=$1
    shift
    local deadline=$((SECONDS + at_most))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.01
    done
}

step "X server, audio server and the program"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$out/xvfb.log" &
xvfb_pid=$!
poll 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

printf 'autospawn = no\n' >"$work/client.conf"
env -u DISPLAY HOME="$work" PULSE_RUNTIME_PATH="$work/runtime" PULSE_STATE_PATH="$work/state" \
    pulseaudio --daemonize=no --use-pid-file=no -n --exit-idle-time=-1 --disallow-exit --log-level=error \
    --load="module-null-sink sink_name=test rate=48000 channels=2 norewinds=1" \
    --load="module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0 socket=$work/native" \
    >"$out/pulseaudio.log" 2>&1 &
pulse_pid=$!
poll 10 test -S "$work/native" || fail "PulseAudio did not start"
export PULSE_SERVER="unix:$work/native" PULSE_COOKIE="$work/cookie" PULSE_CLIENTCONFIG="$work/client.conf"
pactl set-default-sink test

env -u QT_QPA_PLATFORM "$app" >"$out/program.log" 2>&1 &
app_pid=$!
find_window() { wid=$(xdotool search --onlyvisible --name '^Blindvakten$' 2>/dev/null | head -n 1); [ -n "$wid" ]; }
poll 10 find_window || fail "no window titled Blindvakten appeared"
geometry=$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
echo "window $wid, client area $geometry"
[ "$geometry" = "489x414" ] || fail "the client area is $geometry, not 489x414"

shot() { import -window "$wid" "$out/$1.png"; }
# The colour of one pixel of a screenshot as "R,G,B".
pixel() {
    convert "$out/$1.png" -format "%[fx:round(255*p{$2,$3}.r)],%[fx:round(255*p{$2,$3}.g)],%[fx:round(255*p{$2,$3}.b)]" info:
}
# Text in a rectangle of a screenshot: white figures on green become dark on light.
ocr() {
    local name=$1 x=$2 y=$3 w=$4 h=$5 whitelist=${6:-}
    convert "$out/$name.png" -crop "${w}x${h}+${x}+${y}" +repage -colorspace Gray -negate \
        -threshold 50% -bordercolor white -border 20 "$work/crop.png"
    if [ -n "$whitelist" ]; then
        tesseract "$work/crop.png" - --psm 7 -c tessedit_char_whitelist="$whitelist" 2>/dev/null | tr -d '[:space:]'
    else
        tesseract "$work/crop.png" - --psm 7 2>/dev/null | tr -d '\n'
    fi
}
# The figures on show, read afresh until they are as expected or 5 s pass.
big_small_time() {
    shot "$1"
    echo "$(ocr "$1" 12 40 260 108 0123456789)/$(ocr "$1" 292 72 185 78 0123456789)/$(ocr "$1" 6 203 477 128 0123456789:)"
}
expect_figures() {
    local name=$1 expected=$2 seen="" deadline=$((SECONDS + 5))
    while :; do
        seen=$(big_small_time "$name")
        [ "$seen" = "$expected" ] && return 0
        [ $SECONDS -lt $deadline ] || fail "$name: read big/small/time as '$seen', expected '$expected'"
        sleep 0.05
    done
}
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }
double_click() { xdotool mousemove --window "$wid" "$1" "$2" click --repeat 2 --delay 80 1; }

record() {
    parec -d test.monitor --format=s16le --rate=48000 --channels=1 --latency-msec=10 >"$out/$1.raw" &
    rec_pid=$!
    poll 5 test -s "$out/$1.raw" || fail "nothing recorded from the sink"
}
stop_recording() {
    kill -INT "$rec_pid"
    wait "$rec_pid" || true
    rec_pid=""
    "$sound_spans" "$out/$1.raw" >"$out/$1.sounds"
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
double_click 244 267
find_dialog() { dialog=$(xdotool search --onlyvisible --name '^Settings$' 2>/dev/null | head -n 1); [ -n "$dialog" ]; }
poll 5 find_dialog || fail "double-clicking the time display opened no dialog"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 30 "00"
xdotool key Tab
xdotool type --delay 30 "03"
import -window "$dialog" "$out/dialog.png"
xdotool key Return
dialog_gone() { ! find_dialog; }
poll 5 dialog_gone || fail "Enter did not close the dialog"
expect_figures length "50/25/00:00:03"

step "run the level out"
record level-end
click 236 374
started=$SECONDS
lime=""
for _ in $(seq 1 80); do
    shot flash
    if [ "$(pixel flash 5 410)" = "0,255,0" ]; then
        lime=yes
        break
    fi
    [ $((SECONDS - started)) -lt 8 ] || break
done
[ -n "$lime" ] || fail "the window never flashed lime (last screenshot: flash.png)"
# The fanfare lasts about two seconds; the counter moves on meanwhile.
sleep 2.5
stop_recording level-end
shot waiting
message=$(ocr waiting 6 203 477 100)
[[ "$message" == *Blindsh* ]] || fail "the time box reads '$message', not Blindshöjning!"
caption=$(ocr waiting 108 348 257 53)
[[ "$caption" == *Forts* ]] || fail "the start button reads '$caption', not Fortsätt"
blinds="$(ocr waiting 12 40 260 108 0123456789)/$(ocr waiting 292 72 185 78 0123456789)"
[ "$blinds" = "100/50" ] || fail "after the level end the blinds read '$blinds', not 100/50"
heard_in_order level-end || fail "did not hear 400 Hz for 60 ms, 300 Hz for 100 ms and then the fanfare"

step "reset"
record reset
click 328 20
expect_figures reset "50/25/00:00:03"
sleep 0.3
stop_recording reset
heard reset 400 60 5 15 || fail "reset sounded no 400 Hz tone of 60 ms"

step "close the window"
"$close_window" "$wid"
poll 2 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "the program still runs 2 s after its window was closed"
code=0
wait "$app_pid" || code=$?
app_pid=""
[ "$code" -eq 0 ] || fail "the program exited with code $code"
echo "PASS: the clock works end to end"
