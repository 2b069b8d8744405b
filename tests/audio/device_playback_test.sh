#!/usr/bin/env bash
# Plays the generated output through a real, paced audio device: JACK's dummy
# driver at 48 kHz, reached the normal way through ALSA's "default" device.
# A JACK recorder taps the app's output ports; the recording must hold the
# output looping seamlessly, sample for sample, then silence after Stop. Then
# a 44.1 kHz recording's output must play on the 48 kHz device at its own
# pitch: its cycles 48000 / 44100 times as long as in the file, within 0.1 %.
#
# usage: device_playback_test.sh DEVICE_PLAYBACK_CHECK
set -euo pipefail
check=$1
work=$(mktemp -d)
jack_pid=""
capture_pid=""

cleanup() {
    [ -n "$capture_pid" ] && { kill "$capture_pid" 2>/dev/null || true; }
    [ -n "$jack_pid" ] && { kill "$jack_pid" 2>/dev/null || true; }
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    local log
    for log in "$work"/*/*.log; do
        [ -e "$log" ] && sed "s|^|  $(basename "$(dirname "$log")")/$(basename "$log"): |" "$log"
    done
    exit 1
}

wait_for_file() {
    for _ in $(seq 1 300); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    fail "$1 never appeared"
}

# A private HOME routes ALSA's default device into JACK for this test only.
export HOME="$work/home"
mkdir -p "$HOME"
echo 'pcm.!default { type plug slave.pcm "jack" }' >"$HOME/.asoundrc"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="growlsmith-test-$$"

# One recording: a fresh JACK server, the player and the recorder, with
# their logs and files in the folder $1.
record_once() {
    local dir=$1 device=${2:-}
    mkdir -p "$dir"
    jackd --no-realtime -d dummy -r 48000 -p 512 >"$dir/jackd.log" 2>&1 &
    jack_pid=$!
    jack_wait -w -t 20 >/dev/null || fail "the JACK server did not start"

    "$check" play "$work/input.wav" "$dir/reference.wav" "$dir" $device >"$dir/play.log" 2>&1 &
    local play_pid=$!
    wait_for_file "$dir/ready"

    local ports
    # ALSA's JACK plug names its ports out_000 and out_001; JUCE's JACK
    # device out_1 and out_2.
    mapfile -t ports < <(jack_lsp | grep -v '^system:' | grep -E ':out_(00[01]|[12])$')
    [ ${#ports[@]} = 2 ] || fail "the app's JACK ports are not there: $(jack_lsp | tr '\n' ' ')"

    # The recorder stops at the end of its standard input: keep that open.
    jack_capture --format wav --bitdepth FLOAT --disable-meter --disable-console --recording-time 6 \
        --port "${ports[0]}" --port "${ports[1]}" "$dir/recording.wav" >"$dir/capture.log" 2>&1 < <(sleep 30) &
    capture_pid=$!
    sleep 1

    touch "$dir/go"
    wait_for_file "$dir/done"
    wait "$capture_pid" || true
    capture_pid=""
    [ -s "$dir/recording.wav" ] || fail "the recorder wrote nothing"
    wait "$play_pid" || fail "the player failed"

    kill "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
    jack_pid=""
    cat "$dir/play.log"
}

# x-runs the recorder saw: cycles the server skipped because a client (the
# app, or the recorder itself) was not scheduled in time.
xruns_in() {
    sed -n 's/.*encountered \([0-9]*\) jack x-runs.*/\1/p' "$1/capture.log" | tail -n 1
}

# Plays INPUT_RATE's recording on the 48 kHz device, up to three times, until
# "$check" CHECK finds the recording right.
# usage: record_and_check INPUT_RATE CHECK [jack]
record_and_check() {
    local rate=$1 check_mode=$2 device=${3:-} attempt dir xruns
    sox -n -r "$rate" -c 2 -b 16 "$work/input.wav" synth 1 sine 40 sine 80 remix 1,2v0.4 2,1v0.4 gain -3

    # The JACK server runs without real-time priority here, so on a busy
    # machine it can skip cycles, which cuts any recording. A recording
    # without x-runs must pass; one with x-runs is tried again, up to three
    # times.
    for attempt in 1 2 3; do
        dir="$work/$check_mode-$attempt"
        record_once "$dir" "$device"
        if "$check" "$check_mode" "$dir/reference.wav" "$dir/recording.wav"; then
            return 0
        fi
        xruns=$(xruns_in "$dir")
        [ "${xruns:-0}" -gt 0 ] || fail "the recording fails the $check_mode check, and the device ran without x-runs"
        echo "recording $attempt: the device had $xruns x-runs; recording again"
    done
    fail "three recordings, each cut by x-runs of a busy machine"
}

record_and_check 48000 compare
echo "ok: the output loops seamlessly on the device, sample for sample, then silence"

# A 44.1 kHz recording on JACK's own device, which runs at 48 kHz only, sounds
# at its own pitch: the app resamples it as it plays.
record_and_check 44100 pitch jack
echo "ok: a 44.1 kHz output plays at its own pitch on a 48 kHz device"
