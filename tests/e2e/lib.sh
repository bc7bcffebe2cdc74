# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Shared by the end-to-end scripts: a private X server and audio server, the
# program started on them, and the ways a person looks at it, clicks it and
# listens to it. Sourced with $app, $close_window, $wait_pixel and $out set.
# Every server and the program are started through setpriv --pdeathsig, so
# that they die with this script even when it is killed outright and its
# EXIT trap never runs.
# shellcheck shell=bash
# shellcheck disable=SC2154 # the variables named above come from the script that sources this

# The alert's shape, read from the one place it is named: its first tone
# (alone, a reset) and its second, each as frequency and length.
alert_header="$(dirname "${BASH_SOURCE[0]}")/../../src/rules/Alert.h"
alert_tone() { sed -n "s/.*$1{\([0-9]*\), *\([0-9]*\)}.*/\1 \2/p" "$alert_header"; }
read -r first_hz first_ms <<<"$(alert_tone AlertFirstTone)"
read -r second_hz second_ms <<<"$(alert_tone AlertSecondTone)"
[ -n "${second_ms:-}" ] || { echo "lib.sh: no alert tones in $alert_header" >&2; exit 1; }

# How every script judges a recorded sound (a line "START LENGTH HZ" of
# e2e_sound_spans, LENGTH from its first sample to its last, HEARD its
# length without the gaps a server leaves in it): awk functions, put in
# front of an awk program.
# - near(a, b, d): a is within d of b;
# - whole(len, heard, want, tolerance, gap): it lasted its length or was
#   heard for it, with no more than gap ms of silence in it; cut short,
#   played twice or broken off in the middle, it is not (a length worked
#   out as an end less a start may come out a hair under what was heard,
#   in floating point, and counts as equal);
# - tone(hz, len, heard, want_hz, want_ms): a tone of that frequency
#   (within 5 Hz) that lasted its length or was heard for it (within 15 ms).
sound_judgement='
function near(a, b, d) { return (a - b) ^ 2 <= d ^ 2 }
function whole(len, heard, want, tolerance, gap) {
    return len - heard > -0.01 && len - heard <= gap && (near(len, want, tolerance) || near(heard, want, tolerance))
}
function tone(hz, len, heard, want_hz, want_ms) {
    return near(hz, want_hz, 5) && (near(len, want_ms, 15) || near(heard, want_ms, 15))
}
'

work=$(mktemp -d)
xvfb_pid="" pulse_pid="" app_pid="" rec_pid="" silence_pid="" bus_pid=""
# Further processes of a script's own, stopped first.
helper_pids=()
# How a recording is made: the recorder's latency, and whether a silent
# stream keeps the sink running meanwhile (Wine's sound needs both higher
# and on; see tests/windows/run_wine.sh).
record_latency_ms=10 record_keeps_sink_running=no
# The longest gap inside a fanfare that is a server missing a cycle or two,
# not a fault of the program's.
fanfare_gap_ms=25
# More arguments for Xvfb (its screen saver's timeout: -s MINUTES).
xvfb_args=()

# Ends a process of this script's: the signal given (TERM by default), then
# KILL if it is still there 5 s later; either way it is gone when this returns.
stop_process() {
    local pid=$1 signal=${2:-TERM}
    [ -n "$pid" ] || return 0
    if kill -0 "$pid" 2>/dev/null; then
        kill -CONT "$pid" 2>/dev/null || true
        kill -"$signal" "$pid" 2>/dev/null || true
        poll 5 bash -c "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    local pid started=()
    # What the bus started on demand (a portal and what it started in turn)
    # is no child of ours: found by its connection to the bus.
    [ -z "$bus_pid" ] || [ "$bus_services" = none ] || mapfile -t started < <(bus_clients)
    for pid in "${helper_pids[@]}" "$rec_pid" "$silence_pid" "$app_pid" "$pulse_pid" "$bus_pid" "${started[@]}" \
        "$xvfb_pid"; do
        stop_process "$pid"
    done
    # The document portal's file system, if the bus started it.
    if mountpoint -q "$work/xdg/doc" 2>/dev/null; then
        fusermount3 -u "$work/xdg/doc" 2>/dev/null || umount -l "$work/xdg/doc" 2>/dev/null || true
    fi
    rm -rf "$work"
}

# The processes connected to the session bus, one PID a line.
bus_clients() {
    local name
    for name in $(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ListNames 2>/dev/null | grep -o 'string ":[^"]*"' | cut -d'"' -f2); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetConnectionUnixProcessID string:"$name" 2>/dev/null | awk '/uint32/ {print $2}'
    done | sort -u
}
trap cleanup EXIT

# Runs a command that is killed when this script dies, however it dies.
# (An array, not a function: a function run in the background would stand
# between this script and the command, and only its own parent counts.)
with_us=(setpriv --pdeathsig KILL)

step() { echo "== $*"; }
fail() {
    echo "FAIL: $*" >&2
    echo "Screenshots, recordings and logs are in $out" >&2
    exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Polls a command every 10 ms until it succeeds or AT_MOST seconds pass.
poll() {
    local at_most=$1
    shift
    local deadline=$(($(now_ms) + at_most * 1000))
    until "$@"; do
        [ "$(now_ms)" -lt $deadline ] || return 1
        sleep 0.01
    done
}

# Starts the PulseAudio server on its socket in $work, with the null sink
# "test" as its default output (again, after a server was killed).
start_pulse() {
    rm -f "$work/native"
    "${with_us[@]}" env -u DISPLAY HOME="$work" PULSE_RUNTIME_PATH="$work/runtime" PULSE_STATE_PATH="$work/state" \
        pulseaudio --daemonize=no --use-pid-file=no -n --exit-idle-time=-1 --disallow-exit --log-level=error \
        --load="module-null-sink sink_name=test rate=48000 channels=2 norewinds=1" \
        --load="module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0 socket=$work/native" \
        >>"$out/pulseaudio.log" 2>&1 &
    pulse_pid=$!
    poll 10 test -S "$work/native" || fail "PulseAudio did not start"
    poll 10 pactl info >/dev/null 2>&1 || fail "PulseAudio does not answer"
    pactl set-default-sink test
}

# Starts the servers; the first argument is the screen size (1024x768x24 by default).
start_servers() {
    "${with_us[@]}" Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" "${xvfb_args[@]}" -nolisten tcp -noreset 3>"$work/display" 2>"$out/xvfb.log" &
    xvfb_pid=$!
    poll 10 test -s "$work/display" || fail "Xvfb did not start"
    DISPLAY=":$(cat "$work/display")"
    export DISPLAY

    printf 'autospawn = no\n' >"$work/client.conf"
    export PULSE_SERVER="unix:$work/native" PULSE_COOKIE="$work/cookie" PULSE_CLIENTCONFIG="$work/client.conf"
    start_pulse
    mkdir -p "$work/xdg"
    chmod 700 "$work/xdg"
    export XDG_RUNTIME_DIR="$work/xdg"

    start_bus
    # What keeps the screen awake is noted at info level: keep quiet.
    export QT_LOGGING_RULES="blindvakten.screensaver.info=false"
}

# A session bus of our own. It starts on demand only what $bus_services
# allows: with "none" nothing, so that what happens to be installed on the
# machine (a desktop portal, say) is never started and the program meets no
# desktop service (dbus-daemon's --session reads /usr/share/dbus-1/services
# whatever $XDG_DATA_DIRS says, so the bus gets a configuration of its own);
# with "installed" what is installed, as a desktop's bus does, in a home of
# the test's own.
bus_services=none
# Writes the configuration of a session bus that starts nothing on demand,
# for `dbus-daemon --config-file=FILE`.
write_bus_config() {
    cat >"$1" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><keep_umask/><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
}
start_bus() {
    local config=(--session) home=()
    if [ "$bus_services" = none ]; then
        write_bus_config "$work/bus.conf"
        config=(--config-file="$work/bus.conf")
    else
        mkdir -p "$work/home"
        home=(HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
            XDG_CACHE_HOME="$work/home/.cache")
    fi
    "${with_us[@]}" env "${home[@]}" dbus-daemon "${config[@]}" --nofork --nopidfile --print-address=3 3>"$work/bus" \
        >"$out/dbus.log" 2>&1 &
    bus_pid=$!
    poll 10 test -s "$work/bus" || fail "dbus-daemon did not start"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
    export DBUS_SESSION_BUS_ADDRESS
    if [ "$bus_services" = none ]; then
        local startable
        startable=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.ListActivatableNames | grep -o 'string "[^"]*"' | grep -v '"org.freedesktop.DBus"' || true)
        [ -z "$startable" ] || fail "the session bus would start services: $startable"
    fi
}

find_window() { wid=$(xdotool search --onlyvisible --name '^Blindvakten$' 2>/dev/null | head -n 1); [ -n "$wid" ]; }

# Starts the program, its output in $out/LOG-NAME.log, and waits for its window.
start_program() {
    "${with_us[@]}" env -u QT_QPA_PLATFORM "$app" >"$out/$1.log" 2>&1 &
    app_pid=$!
    poll 10 find_window || fail "no window titled Blindvakten appeared"
}

# Closes the window as a window manager does; the program must be gone within
# AT_MOST seconds with exit code 0.
close_program() {
    local at_most=$1 started
    started=$(now_ms)
    "$close_window" "$wid"
    expect_exit "$at_most"
    # shellcheck disable=SC2034 # read by the scripts that source this
    closed_ms=$(($(now_ms) - started))
}

# The program ($app_pid), asked to close, must be gone within AT_MOST
# seconds, with exit code 0.
expect_exit() {
    local at_most=$1 code=0
    poll "$at_most" bash -c "! kill -0 $app_pid 2>/dev/null" ||
        fail "the program still runs $at_most s after its window was closed"
    wait "$app_pid" || code=$?
    app_pid=""
    [ "$code" -eq 0 ] || fail "the program exited with code $code"
}

# Waits until the pixel X,Y of the window is R,G,B, for at most MS milliseconds.
wait_pixel() { "$wait_pixel" "$wid" "$1" "$2" "$3" "$4"; }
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
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }
double_click() { xdotool mousemove --window "$wid" "$1" "$2" click --repeat 2 --delay 80 1; }

find_dialog() { dialog=$(xdotool search --onlyvisible --name '^Settings$' 2>/dev/null | head -n 1); [ -n "$dialog" ]; }
dialog_gone() { ! find_dialog; }
# Sets the level length by the settings dialog, opened by a double-click on
# the time display: minutes, then seconds by tab order, then Enter.
set_level_length() {
    double_click 244 267
    poll 5 find_dialog || fail "double-clicking the time display opened no dialog"
    xdotool windowfocus --sync "$dialog"
    xdotool type --delay 30 "$1"
    xdotool key Tab
    xdotool type --delay 30 "$2"
    import -window "$dialog" "$out/dialog.png"
    xdotool key Return
    poll 5 dialog_gone || fail "Enter did not close the dialog"
}

# What a person sees and hears, shared by the end-to-end scripts; they set
# $sound_spans for the recordings.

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
# The window as it first shows: its client area, the figures, the buttons'
# and the window's colours.
expect_first_frame() {
    local geometry colour
    geometry=$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
    echo "window $wid, client area $geometry"
    [ "$geometry" = "489x414" ] || fail "the client area is $geometry, not 489x414"
    expect_figures first "50/25/00:15:00"
    for place in "btnStart 113 353" "btnSettings 375 30" "btnReset 291 30"; do
        # shellcheck disable=SC2086 # a name and two coordinates
        set -- $place
        colour=$(pixel first "$2" "$3")
        [ "$colour" = "0,89,0" ] || fail "$1 at $2,$3 is $colour, not 0,89,0"
    done
    colour=$(pixel first 5 410)
    [ "$colour" = "0,128,0" ] || fail "the window at 5,410 is $colour, not 0,128,0"
}
record() {
    "${with_us[@]}" parec -d test.monitor --format=s16le --rate=48000 --channels=1 \
        --latency-msec="$record_latency_ms" >"$out/$1.raw" &
    rec_pid=$!
    if [ "$record_keeps_sink_running" = yes ]; then
        "${with_us[@]}" pacat --volume=0 --format=s16le --rate=48000 --channels=1 /dev/zero &
        silence_pid=$!
    fi
    poll 5 test -s "$out/$1.raw" || fail "nothing recorded from the sink"
}
# The sounds in a recording so far, into NAME.sounds.
sound_spans() { "$sound_spans" "$out/$1.raw" >"$out/$1.sounds"; }
stop_recording() {
    stop_process "$rec_pid" INT
    rec_pid=""
    stop_process "$silence_pid"
    silence_pid=""
    sound_spans "$1"
    echo "heard (start ms, length ms, Hz):"
    sed 's/^/  /' "$out/$1.sounds"
}
# Whether a recording holds a sound of this frequency and length, each within a tolerance.
heard() {
    awk -v f="$2" -v l="$3" -v df="$4" -v dl="$5" \
        '($3 - f) ^ 2 <= df ^ 2 && ($2 - l) ^ 2 <= dl ^ 2 { found = 1 } END { exit !found }' "$out/$1.sounds"
}
# The level end's sounds: the alert's two tones, then the fanfare. A sound server that misses a cycle may break a sound into parts a
# few milliseconds apart (up to $fanfare_gap_ms): parts of one frequency are
# one tone, whole if it lasted its length or was heard for it, and the
# fanfare's parts are one fanfare.
heard_in_order() {
    awk -v gap="$fanfare_gap_ms" -v hz1="$first_hz" -v ms1="$first_ms" -v hz2="$second_hz" -v ms2="$second_ms" \
        "$sound_judgement"'
        function take() {
            if (stage == 0 && tone(hz_, length_, heard_, hz1, ms1)) stage = 1
            else if (stage == 1 && tone(hz_, length_, heard_, hz2, ms2)) stage = 2
            else if (stage == 2) {
                if (!started || start_ - end > gap) { started = 1; first = start_ }
                end = start_ + length_
                if (end - first >= 1700 && end - first <= 2100) stage = 3
            }
        }
        parts && near($3, hz_, 5) && $1 - (start_ + length_) <= gap { length_ = $1 + $2 - start_; heard_ += $2; next }
        parts { take() }
        { start_ = $1; length_ = $2; heard_ = $2; hz_ = $3; parts = 1 }
        END { if (parts) take(); exit stage != 3 }' "$out/$1.sounds"
}
# The display while the clock waits after a raise to the blinds given.
waiting_display_at() {
    shot waiting
    message=$(ocr waiting 6 203 477 100)
    caption=$(ocr waiting 108 348 257 53)
    blinds="$(ocr waiting 12 40 260 108 0123456789)/$(ocr waiting 292 72 185 78 0123456789)"
    [[ "$message" == *Blindsh* && "$caption" == *Forts* && "$blinds" = "$1" ]]
}
# Starts the clock on a 3-second level and sees and hears it run out: the
# lime flash, the two tones and the fanfare, then the waiting display with
# the blinds raised to those given.
run_level_out() {
    record level-end
    click 236 374
    wait_pixel 5 410 0,255,0 8000 || fail "the window never flashed lime"
    # The fanfare lasts about two seconds; the counter moves on meanwhile.
    poll 10 eval 'sound_spans level-end && heard_in_order level-end' ||
        { stop_recording level-end; fail "did not hear $first_hz Hz for $first_ms ms, $second_hz Hz for $second_ms ms and then the fanfare"; }
    stop_recording level-end
    poll 5 eval "waiting_display_at $1" ||
        fail "waiting: the time box reads '$message' (not Blindshöjning!), the start button '$caption' (not Fortsätt), the blinds '$blinds' (not $1)"
}
# Resets the clock on a 3-second level: the first blinds again, and a beep.
reset_and_hear() {
    record reset
    click 328 20
    expect_figures reset "50/25/00:00:03"
    poll 5 eval 'sound_spans reset && heard reset "$first_hz" "$first_ms" 5 15' ||
        { stop_recording reset; fail "reset sounded no $first_hz Hz tone of $first_ms ms"; }
    stop_recording reset
}
