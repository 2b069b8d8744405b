#!/usr/bin/env bash
# Plays the generated output through a real, paced audio device: JACK's dummy
# driver at 48 kHz, reached the normal way through ALSA's "default" device.
# A JACK recorder taps the app's output ports; the recording must hold the
# output looping seamlessly, sample for sample, then silence after Stop.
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
    for log in "$work"/*.log; do sed "s|^|  $(basename "$log"): |" "$log"; done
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

jackd --no-realtime -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
jack_pid=$!
jack_wait -w -t 20 >/dev/null || fail "the JACK server did not start"

sox -n -r 48000 -c 2 -b 16 "$work/input.wav" synth 1 sine 40 sine 80 remix 1,2v0.4 2,1v0.4 gain -3
"$check" play "$work/input.wav" "$work/reference.wav" "$work" >"$work/play.log" 2>&1 &
play_pid=$!
wait_for_file "$work/ready"

mapfile -t ports < <(jack_lsp | grep -v '^system:' | grep -E ':out_00[01]$')
[ ${#ports[@]} = 2 ] || fail "the app's JACK ports are not there: $(jack_lsp | tr '\n' ' ')"

# The recorder stops at the end of its standard input: keep that open.
jack_capture --format wav --bitdepth FLOAT --disable-meter --disable-console --recording-time 6 \
    --port "${ports[0]}" --port "${ports[1]}" "$work/recording.wav" >"$work/capture.log" 2>&1 < <(sleep 30) &
capture_pid=$!
sleep 1

touch "$work/go"
wait_for_file "$work/done"
wait "$capture_pid" || true
capture_pid=""
[ -s "$work/recording.wav" ] || fail "the recorder wrote nothing"
wait "$play_pid" || fail "the player failed"

cat "$work/play.log"
"$check" compare "$work/reference.wav" "$work/recording.wav" || fail "the recording is not the output"
