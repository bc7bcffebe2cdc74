#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The Windows build under Wine, on a private X server and PulseAudio server,
# in a Wine prefix made for this run that looks like a Windows desktop
# (Wine's fonts, Windows' raster fonts among them, "Arial" as Liberation Sans):
#   1. the unit tests (CTest in the Windows build folder, each under Wine),
#      and Qt's own texts in each of a table of languages, from the program
#      folder as shipped;
#   2. the sounds through WinMM, recorded from the sink Wine plays to and
#      measured: the two alert tones, the fanfare, a fanfare replacing one,
#      beeps with the server stopped, alerts through a silent server (half a
#      second, a second and a half, three seconds, stopped in a tone or in
#      the fanfare), a server that hangs for 35 s, an output that sleeps
#      when idle, and an output picked by the person, then pulled out while
#      the fanfare plays on it;
#   3. the program used as a person does: the window, the figures by OCR, a
#      3-second level run out, the flash, the tones and the fanfare heard, a
#      reset, and closing the window;
#   4. the installer: install, update, uninstall, and both with the clock
#      running (wine_installer.sh).
#
# Usage: run_wine.sh WINDOWS-BUILD QT-FOR-WINDOWS LINUX-BUILD OUTPUT-DIR
set -euo pipefail

win_build=$1 qt_prefix=$2 linux_build=$3 out=$4
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
close_window="$linux_build/tests/e2e/e2e_close_window"
wait_pixel="$linux_build/tests/e2e/e2e_wait_pixel"
sound_spans="$linux_build/tests/e2e/e2e_sound_spans"
app=""
for helper in "$close_window" "$wait_pixel" "$sound_spans"; do
    [ -x "$helper" ] || { echo "FAIL: $helper is missing: build the Linux tests first" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out"
source "$here/../e2e/lib.sh"

wm_pid=""
wine_cleanup() {
    # Every Wine process of the prefix, and its server, go with the test.
    [ -n "${WINEPREFIX:-}" ] && stop_wine
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    cleanup
}
trap wine_cleanup EXIT

start_servers
# A window manager, as a desktop has: Wine then leaves the windows' frames to it.
"${with_us[@]}" openbox --sm-disable >"$out/openbox.log" 2>&1 &
wm_pid=$!
poll 10 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || fail "openbox did not start"
source "$here/wine_prefix.sh"
# The program's log lines are read, and the session bus has no screen saver.
export WINEQT_LOGGING_RULES="$QT_LOGGING_RULES"

step "a Wine prefix that looks like a Windows desktop"
started=$(now_ms)
make_wine_prefix
echo "made in $(($(now_ms) - started)) ms"

# The program folder's DLLs, and Qt's for the tests, on the path Wine searches.
WINEPATH="$(winepath -w "$win_build/Blindvakten");$(winepath -w "$qt_prefix/bin")"
export WINEPATH

step "the unit tests, each under Wine"
(cd "$win_build" && ctest --output-on-failure --timeout 600) || fail "a unit test failed under Wine"

step "Qt's own texts in each language, from the program folder as shipped"
source "$here/wine_languages.sh"

# Recorded as on Linux, but with the latency Wine's sound needs, and a silent
# stream that keeps the sink running, so that the stretches between sounds
# are recorded as well.
record_latency_ms=20 record_keeps_sink_running=yes
# Wine's sound on a busy machine now and then leaves 45 to 65 ms of silence
# in a fanfare.
fanfare_gap_ms=70
platform_test() {
    timeout 90 "$here/wine_run.sh" "$win_build/tst_WinPlatform.exe" "$@"
}
# "START LENGTH FREQUENCY" of the Nth sound (from 1).
sound() { sed -n "${2}p" "$out/$1.sounds"; }
# lib.sh's judgement of a whole sound, for the shell.
whole() { # LENGTH HEARD EXPECTED TOLERANCE GAP
    awk -v l="$1" -v h="$2" -v e="$3" -v t="$4" -v g="$5" "$sound_judgement"'BEGIN { exit !whole(l, h, e, t, g) }'
}
# Whether the recording NAME sounds at HZ (within 5 Hz) over LENGTH ms from FROM ms.
sounds_at() { # NAME FROM LENGTH HZ
    awk -v f="$("$sound_spans" "$out/$1.raw" hz "$2" "$3")" -v hz="$4" "$sound_judgement"'BEGIN { exit !near(f, hz, 5) }'
}
# The alert's two tones recorded as one sound: Wine now and then starts the
# second within a few milliseconds of the first's end, and the recording's
# spans, which end at 10 ms of silence, join them. Such a sound, as long as
# both tones and at most 25 ms more, that begins at the first tone's
# frequency and ends at the second's, is written back as the two tones.
tones_apart() { # NAME
    local start length hz both=$((first_ms + second_ms))
    while read -r start length hz; do
        if awk -v l="$length" -v b="$both" 'BEGIN { exit !(l >= b - 5 && l <= b + 25) }' &&
            sounds_at "$1" "$start" $((first_ms - 20)) "$first_hz" &&
            sounds_at "$1" "$(awk -v s="$start" -v l="$length" -v ms="$second_ms" 'BEGIN { print s + l - ms + 10 }')" \
                $((second_ms - 20)) "$second_hz"; then
            awk -v s="$start" -v l="$length" -v ms1="$first_ms" -v hz1="$first_hz" -v ms2="$second_ms" -v hz2="$second_hz" \
                'BEGIN { printf "%.1f %.1f %.1f\n%.1f %.1f %.1f\n", s, ms1, hz1, s + l - ms2, ms2, hz2 }'
            echo "the two tones at $start ms, recorded as one sound of $length ms, taken apart" >&2
        else
            echo "$start $length $hz"
        fi
    done <"$out/$1.sounds" >"$out/$1.sounds.part"
    mv "$out/$1.sounds.part" "$out/$1.sounds"
}
expect_tone() {
    local name=$1 n=$2 hz=$3 ms=$4 start length frequency
    read -r start length frequency <<<"$(sound "$name" "$n")"
    awk -v f="${frequency:-0}" -v l="${length:-0}" -v hz="$hz" -v ms="$ms" \
        "$sound_judgement"'BEGIN { exit !tone(f, l, l, hz, ms) }' ||
        fail "$name: sound $n was '${start:-} ${length:-} ${frequency:-}', not $hz Hz for $ms ms ($(tr '\n' ';' <"$out/$name.sounds"))"
}

step "the sounds through WinMM"
record sounds
platform_test soundsPlayed | tee "$out/sounds.txt" || fail "the sounds (above)"
stop_recording sounds
tones_apart sounds
[ "$(wc -l <"$out/sounds.sounds")" -ge 4 ] || fail "heard $(wc -l <"$out/sounds.sounds") sounds, not two tones and the fanfares"
expect_tone sounds 1 "$first_hz" "$first_ms"
expect_tone sounds 2 "$second_hz" "$second_ms"
# After the tones, the fanfares, half a second apart: parts less than 150 ms
# apart are one sound (a server that misses a cycle, and the moment a fanfare
# replaces one, leave such gaps; Wine's now and then 110 ms), as "START
# LENGTH HEARD" a line, HEARD the sound in it without the gaps.
tail -n +3 "$out/sounds.sounds" | awk '
    started && $1 - end >= 150 { print first, end - first, heard; started = 0 }
    !started { first = $1; heard = 0; started = 1 }
    { end = $1 + $2; heard += $2 }
    END { if (started) print first, end - first, heard }' >"$out/fanfares"
[ "$(wc -l <"$out/fanfares")" -eq 2 ] || fail "heard the fanfares as $(tr '\n' ';' <"$out/fanfares"), not as two"
read -r lone_start lone_length lone_heard <<<"$(sed -n 1p "$out/fanfares")"
read -r twice_start twice_length twice_heard <<<"$(sed -n 2p "$out/fanfares")"
whole "$lone_length" "$lone_heard" 1939 60 "$fanfare_gap_ms" || fail "the fanfare lasted $lone_length ms, heard $lone_heard ms, not about 1939 ms"
# The second fanfare ends a whole fanfare after it started, 700 ms after the
# first, whether it replaced the first or not; the second after its start is
# as loud as a fanfare alone only if the first stopped.
whole "$twice_length" "$twice_heard" 2660 100 120 ||
    fail "the replaced fanfare and its successor lasted $twice_length ms, heard $twice_heard ms, not about 2660 ms"
second_start=$(awk -v s="$twice_start" -v l="$twice_length" 'BEGIN { print s + l - 1939 }')
lone_rms=$("$sound_spans" "$out/sounds.raw" rms "$lone_start" 1000)
second_rms=$("$sound_spans" "$out/sounds.raw" rms "$second_start" 1000)
echo "a fanfare alone: RMS $lone_rms over its first second; started again: RMS $second_rms"
awk -v a="$lone_rms" -v b="$second_rms" 'BEGIN { exit !(b < a * 1.1 && b > a * 0.9) }' ||
    fail "the second fanfare did not replace the first (RMS $second_rms against $lone_rms alone)"

# The test program asks for the sound server to be stopped or continued by
# writing stop.ask or continue.ask into this folder (or for an output to be
# added or pulled out, or asks what an output does); the request is carried
# out at once and answered with stop.done or continue.done (holding the
# answer to a question).
faults="$work/faults"
mkdir -p "$faults"
serve_faults() {
    local ask
    # Ends with the script, also when the script is killed outright.
    while kill -0 $$ 2>/dev/null; do
        for ask in "$faults"/*.ask; do
            [ -e "$ask" ] || continue
            case "$(basename "$ask" .ask)" in
                stop) kill -STOP "$pulse_pid" ;;
                continue) kill -CONT "$pulse_pid" ;;
                kill)
                    # Killed, as a crash kills it; "start" starts a new one.
                    stop_process "$pulse_pid" KILL ;;
                start)
                    # A new server, as the desktop starts one, recorded from
                    # its start into $restart_recording until "recorded".
                    start_pulse
                    echo "$pulse_pid" >"$work/restarted.pid"
                    record "$restart_recording" ;;
                recorded)
                    stop_process "$rec_pid" INT
                    stop_process "$silence_pid" ;;
                sleepy)
                    # An output that suspends after a second of silence, as
                    # HDMI and Bluetooth outputs do after a few, made the default.
                    {
                        pactl load-module module-null-sink sink_name=sleepy rate=48000 channels=2
                        pactl load-module module-suspend-on-idle timeout=1
                    } >>"$work/sleepy.modules"
                    pactl set-default-sink sleepy ;;
                other)
                    # A second output, made the default, as a person picks one.
                    pactl load-module module-null-sink sink_name=other rate=48000 channels=2 >>"$work/other.modules"
                    pactl set-default-sink other ;;
                remove-other)
                    # Pulled out: the server takes the output left.
                    while read -r module; do pactl unload-module "$module"; done <"$work/other.modules"
                    rm -f "$work/other.modules" ;;
                playing)
                    # The outputs that something plays on, by name.
                    rm -f "$ask"
                    pactl list short sink-inputs | awk 'NR == FNR { name[$1] = $2; next } { print name[$2] }' \
                        <(pactl list short sinks) - | sort -u | paste -sd, >"$faults/playing.part"
                    mv "$faults/playing.part" "$faults/playing.done"
                    continue ;;
                state)
                    # Answered with what the server says the sleepy output does.
                    # The question is taken away before it is answered: the
                    # test may ask again as soon as it has read the answer.
                    rm -f "$ask"
                    pactl list short sinks | awk '$2 == "sleepy" { print $NF }' >"$faults/state.part"
                    mv "$faults/state.part" "$faults/state.done"
                    continue ;;
            esac
            mv "$ask" "${ask%.ask}.done"
        done
        sleep 0.005
    done
}
fault_test() {
    serve_faults &
    local server=$! code=0
    BLINDVAKTEN_FAULT_DIR=$(winepath -w "$faults") platform_test "$@" || code=$?
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null || true
    # Whatever happened, the server answers again, on the recorded output,
    # for the steps after (one the test killed is started by server_back).
    kill -CONT "$pulse_pid" 2>/dev/null || true
    if [ -s "$work/other.modules" ]; then
        pactl set-default-sink test
        while read -r module; do pactl unload-module "$module"; done <"$work/other.modules"
        rm -f "$work/other.modules"
    fi
    if [ -s "$work/sleepy.modules" ]; then
        pactl set-default-sink test
        tac "$work/sleepy.modules" | while read -r module; do pactl unload-module "$module"; done
        rm -f "$work/sleepy.modules"
    fi
    rm -f "$faults"/*
    return "$code"
}

step "beeps with the sound server stopped"
started=$(now_ms)
fault_test stoppedDeviceHoldsNothing | tee "$out/stopped.txt" || fail "with the server stopped (above)"
echo "the test program ended $(($(now_ms) - started)) ms after it started"

step "alerts through a sound server gone silent"
for row in "half a second" "one and a half seconds" "three seconds" "stopped while a tone plays" \
    "stopped while the fanfare plays"; do
    name="hiccup-${row// /-}"
    echo "-- $row"
    record "$name"
    fault_test "alertThroughHiccup:$row" | tee "$out/$name.txt" || fail "$row: the alert through a silent server (above)"
    stop_recording "$name"
    tones_apart "$name"
    # What came before the next alert's first tone, and from that tone on:
    # the next alert, whole. Of a first alert whose server was silent for
    # three seconds, nothing comes before but the tone that was playing as it
    # stopped (whole or its start, as far as Wine had passed it on); no
    # second tone and no fanfare, late.
    awk -v hz="$first_hz" -v ms="$first_ms" "$sound_judgement"'tone($3, $2, $2, hz, ms) { last = NR } { line[NR] = $0 }
         END { for (i = 1; i < last; ++i) print line[i] }' "$out/$name.sounds" >"$out/$name.before"
    tail -n +"$(($(wc -l <"$out/$name.before") + 1))" "$out/$name.sounds" >"$out/$name-next.sounds"
    heard_in_order "$name-next" || fail "$row: the next alert was not heard whole"
    case "$row" in
        "one and a half seconds")
            # The fanfare, held while the server was silent, started when it
            # answered, whole, before the next alert; no tone of the first
            # alert, late.
            awk -v hz1="$first_hz" -v hz2="$second_hz" -v gap="$fanfare_gap_ms" "$sound_judgement"'
                near($3, hz1, 5) || near($3, hz2, 5) { tones++; next }
                { if (!parts++) first = $1; end = $1 + $2; heard += $2 }
                END { exit !(!tones && parts && whole(end - first, heard, 1939, 60, gap)) }' "$out/$name.before" ||
                fail "$row: the held fanfare was not heard before the next alert ($(tr '\n' ';' <"$out/$name.before"))" ;;
        "three seconds")
            [ ! -s "$out/$name.before" ] || fail "$row: heard $(tr '\n' ';' <"$out/$name.before") before the next alert" ;;
        "stopped while the fanfare plays")
            # The tones and the fanfare's first 800 ms or so, no more: the
            # rest of a fanfare resumed when the server answers would be
            # heard as well.
            awk '{ heard += $2 } END { exit !(heard > 600 && heard < 1300) }' "$out/$name.before" ||
                fail "$row: heard $(tr '\n' ';' <"$out/$name.before") before the next alert, not the fanfare cut" ;;
        "stopped while a tone plays")
            # The first tone, or its start, in parts where Wine left a gap
            # in it: no more of it than its length.
            awk -v hz="$first_hz" -v ms="$first_ms" "$sound_judgement"'!near($3, hz, 5) { bad = 1 } { heard += $2 }
                 END { exit bad || heard > ms + 15 }' "$out/$name.before" ||
                fail "$row: heard $(tr '\n' ';' <"$out/$name.before") before the next alert, not only its first tone" ;;
    esac
    if [ "$row" = "half a second" ]; then
        # The first alert's second tone, then its fanfare, whole, before the
        # next alert's first tone. The fanfare may follow the tone with no
        # silence between: then they are one sound, the tone's frequency
        # over the tone's length.
        read -r joined_start joined_length _ <<<"$(sound "$name" 1)"
        if awk -v l="${joined_length:-0}" -v ms="$second_ms" "$sound_judgement"'BEGIN { exit !near(l, ms + 1939, 80) }'; then
            sounds_at "$name" "$joined_start" $((second_ms - 20)) "$second_hz" ||
                fail "$row: the first sound, $joined_length ms from $joined_start ms, did not begin at $second_hz Hz"
            fanfare_length=$(awk -v l="$joined_length" -v ms="$second_ms" 'BEGIN { print l - ms }')
            fanfare_heard=$fanfare_length
        else
            expect_tone "$name" 1 "$second_hz" "$second_ms"
            awk -v hz="$first_hz" -v ms="$first_ms" "$sound_judgement"'NR > 1 && tone($3, $2, $2, hz, ms) { exit }
                 NR > 1 { if (!first) first = $1; end = $1 + $2; heard += $2 }
                 END { print end - first, heard }' "$out/$name.sounds" >"$out/$name.fanfare"
            read -r fanfare_length fanfare_heard <"$out/$name.fanfare"
        fi
        whole "$fanfare_length" "$fanfare_heard" 1939 60 "$fanfare_gap_ms" ||
            fail "$row: the first alert's fanfare lasted $fanfare_length ms, heard $fanfare_heard ms, not about 1939 ms"
    fi
done

step "the output switched, then pulled out while the fanfare plays on it"
record switched
fault_test outputSwitchedAndRemoved | tee "$out/switched.txt" || fail "the output switched and pulled out (above)"
stop_recording switched
tones_apart switched
# On the output left, from the alert after the other was pulled out: that
# alert, whole. Before it, at most the rest of the fanfare that was playing
# on the output pulled out, moved here.
awk -v hz="$first_hz" -v ms="$first_ms" "$sound_judgement"'tone($3, $2, $2, hz, ms) { last = NR } { line[NR] = $0 }
     END { for (i = 1; i < last; ++i) print line[i] }' "$out/switched.sounds" >"$out/switched.before"
tail -n +"$(($(wc -l <"$out/switched.before") + 1))" "$out/switched.sounds" >"$out/switched-next.sounds"
heard_in_order switched-next || fail "the alert on the output left was not heard whole"
awk -v hz1="$first_hz" -v hz2="$second_hz" "$sound_judgement"'near($3, hz1, 5) || near($3, hz2, 5) { exit 1 }' \
    "$out/switched.before" ||
    fail "the output left heard $(tr '\n' ';' <"$out/switched.before") before its alert: a tone played on the other"

step "a sound server that hangs for 35 s"
record hung
fault_test hungServerStaysHung | tee "$out/hung.txt" || fail "the server that hangs (above)"
stop_recording hung
tones_apart hung
# The last sound heard is the beep after the hang, whole.
last_tone=$(wc -l <"$out/hung.sounds")
expect_tone hung "$last_tone" "$second_hz" "$second_ms"

# After a step whose test killed the sound server: the server it had started
# went with the fault server, whose child it was; one of this script's own
# is started for the steps after.
server_back() {
    if [ -s "$work/restarted.pid" ]; then
        poll 5 bash -c "! kill -0 $(cat "$work/restarted.pid") 2>/dev/null" || true
        rm -f "$work/restarted.pid"
    fi
    if ! kill -0 "$pulse_pid" 2>/dev/null; then
        wait "$pulse_pid" 2>/dev/null || true
        start_pulse
    fi
}

step "a sound server killed and started again"
restart_recording=restarted
fault_test serverRestarted | tee "$out/restarted.txt" || fail "the server killed and started again (above)"
server_back
sound_spans restarted
tones_apart restarted
echo "heard from the new server's start (start ms, length ms, Hz):"
sed 's/^/  /' "$out/restarted.sounds"
heard_in_order restarted || fail "the alert on the new server was not heard whole"

step "an output that sleeps when idle, woken before the alert"
fault_test sleepyOutputAwakeForAlert | tee "$out/sleepy.txt" || fail "the output that sleeps (above)"

step "the dialog's captions with Windows' fonts, at 100 % and 150 %"
while read -r dpi ratio; do
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    BLINDVAKTEN_DEVICE_PIXEL_RATIO=$ratio BLINDVAKTEN_SCREENSHOT=$(winepath -w "$out/dialog-$dpi-dpi.png") \
        platform_test dialogCaptionsDrawnAsDesigned | tee "$out/captions-$dpi-dpi.txt" || fail "the captions at $dpi dpi (above)"
done <<'TABLE'
96 1
144 1.5
TABLE
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1

step "the program as a person uses it"
source "$here/wine_program.sh"

step "the installer"
source "$here/wine_installer.sh"
echo "PASS: the Windows build under Wine"
