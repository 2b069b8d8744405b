#!/usr/bin/env bash
# Drives the real growlsmith-bank the way a person would, on a private Xvfb
# display and a paced audio device (JACK's dummy driver at 48 kHz, reached
# through ALSA's default device): it opens a ramp named on its command line
# and waits for the tracking; asks for two RPMs; drags the 3000 rpm loop's
# band along the track; plays the preview's path with Sweep while a JACK
# recorder taps its output; saves the bank through the native dialog. Then:
#   - the band moved where it was dragged, and the saved bank says so;
#   - the samples played are what growlsmith-cli preview renders of the saved
#     bank along the same path, sample for sample;
#   - growlsmith-cli bank --from on the saved bank writes the same files.
# Screenshots of each step are kept in ARTEFACT_DIR.
#
# usage: bank_e2e_test.sh GROWLSMITH_BANK GROWLSMITH_CLI MAKE_ENGINE_RECORDING BANK_WINDOW_CHECK SEND_CLOSE_REQUEST ARTEFACT_DIR
set -euo pipefail

app=$1
cli=$2
make_recording=$3
check=$4
send_close_request=$5
artefacts=$6

# shellcheck source=../lib/x11.sh
source "$(dirname "$0")/../lib/x11.sh"
run_on_private_display GROWLSMITH_BANK_E2E_DISPLAY "$0" "$@"

rm -rf "$artefacts"
mkdir -p "$artefacts"
work=$(mktemp -d)
export HOME="$work/home" # zenity and GTK keep their state here; ALSA its routing
mkdir -p "$HOME"
echo 'pcm.!default { type plug slave.pcm "jack" }' >"$HOME/.asoundrc"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="growlsmith-bank-test-$$"
app_pid=""
jack_pid=""
capture_pid=""

cleanup() {
    for pid in "$capture_pid" "$app_pid" "$jack_pid"; do
        [ -n "$pid" ] && { kill "$pid" 2>/dev/null || true; }
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    import -window root "$artefacts/failure.png" 2>/dev/null || true
    cp "$work"/*.wav "$artefacts/" 2>/dev/null || true
    [ -f "$work/app.log" ] && grep -v -e '^Cannot connect' -e '^jack server' -e '^JackShm' "$work/app.log" | sed 's/^/  app: /'
    exit 1
}

pass() {
    echo "ok: $*"
}

create_window_manager_atoms

jackd --no-realtime -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
jack_pid=$!
jack_wait -w -t 20 >/dev/null || fail "the JACK server did not start"

# Up from 1000 to 3000 rpm in 4 s, held there 6 s, down in 4 s: the 3000 rpm
# loop has room to move within the hold.
"$make_recording" --sweep "$work/ramp.wav" 1000 3000 4 6 4 4 >/dev/null

"$app" "$work/ramp.wav" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(find_window_titled "$app_pid" '^Growlsmith Bank') || fail "no Growlsmith Bank window"

wait_for_title() {
    for _ in $(seq 1 300); do
        [ "$(xdotool getwindowname "$window" 2>/dev/null || true)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "the window is not titled \"$1\" after 30 s"
}

shot() {
    import -window "$window" "$artefacts/$1.png"
}

wait_for_title "Growlsmith Bank - ramp.wav"
pass "the ramp was tracked and its bank shown"

# The RPMs field, where the window's fixed layout puts it.
xdotool mousemove --window "$window" 185 250 click --repeat 3 1
xdotool type --delay 20 "2000,3000"
xdotool key Return
sleep 5
shot 1-two-rpms
read -r band_x band_y band_width < <("$check" band "$artefacts/1-two-rpms.png") || fail "no band on the track"
pass "the 3000 rpm band is ${band_width} pixels wide around ($band_x, $band_y)"

# Dragged to the right by a third of its width, in steps as a hand moves.
shift_by=$((band_width / 3))
xdotool mousemove --window "$window" "$band_x" "$band_y" mousedown 1
for step in 1 2 3 4; do
    xdotool mousemove --window "$window" $((band_x + shift_by * step / 4)) "$band_y"
    sleep 0.1
done
xdotool mouseup 1
sleep 5
shot 2-band-dragged
read -r moved_x _ _ < <("$check" band "$artefacts/2-band-dragged.png") || fail "no band after the drag"
[ $((moved_x - band_x - shift_by)) -le 2 ] && [ $((band_x + shift_by - moved_x)) -le 2 ] ||
    fail "the band is at x $moved_x after a drag from $band_x by $shift_by"
pass "the band moved by $((moved_x - band_x)) pixels with the drag"

# Sweep, recorded from the app's own ports.
mapfile -t ports < <(jack_lsp | grep -v '^system:' | grep -E ':out_(00[01]|[12])$')
[ ${#ports[@]} = 2 ] || fail "the app's JACK ports are not there: $(jack_lsp | tr '\n' ' ')"

# usage: record_sweep ATTEMPT: plays the path from Stop into $work/played-ATTEMPT.wav
record_sweep() {
    jack_capture --format wav --bitdepth FLOAT --disable-meter --disable-console --recording-time 7 \
        --port "${ports[0]}" --port "${ports[1]}" "$work/played-$1.wav" >"$work/capture-$1.log" 2>&1 < <(sleep 30) &
    capture_pid=$!
    sleep 1
    xdotool mousemove --window "$window" 405 536 click 1
    sleep 3
    shot "3-sweeping-$1"
    wait "$capture_pid" || true
    capture_pid=""
    [ -s "$work/played-$1.wav" ] || fail "the recorder wrote nothing"
    # The path lasts 10 s: once it has ended, Stop, for the next sweep to
    # start from silence as the first did.
    sleep 4
    xdotool mousemove --window "$window" 320 536 click 1
    sleep 1
}

record_sweep 1
pass "Sweep played through the device"

# Save Bank..., through the native dialog.
xdotool mousemove --window "$window" 1085 20 click 1
dialog=$(timeout 30 xdotool search --sync --onlyvisible --name "Save the bank as" | head -n 1) || fail "no save dialog"
sleep 2.5 # GTK takes a moment before it listens to keys
xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool key ctrl+a
mkdir -p "$work/saved"
xdotool type --delay 25 "$work/saved/take.bank.json"
sleep 0.5
xdotool key Return
for _ in $(seq 1 100); do
    [ -f "$work/saved/take.bank.json" ] && break
    sleep 0.1
done
[ -f "$work/saved/take.bank.json" ] || fail "the bank was not saved"

# The window says so in a box of its own, which holds the window until OK.
box=""
for _ in $(seq 1 100); do
    box=$(xdotool search --onlyvisible --name '^Saved$' 2>/dev/null | head -n 1 || true)
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail "no \"Saved\" message"
sleep 0.5
shot 4-saved
xdotool windowfocus --sync "$box" key Return 2>/dev/null || xdotool key Return
sleep 0.5
pass "saved $(find "$work/saved" -type f | wc -l) files"
grep -q '"placedBy": "user"' "$work/saved/take.bank.json" || fail "the saved bank does not say the loop was placed by hand"

# What was played is the preview of the saved bank along the same path. The
# JACK server runs without real-time priority here, so on a busy machine it
# can skip cycles, which cuts a recording: one that differs is made again,
# up to three times, as long as the recorder saw x-runs.
"$cli" preview "$work/saved/take.bank.json" "$work/preview.wav" >/dev/null || fail "growlsmith-cli preview failed"
for attempt in 1 2 3; do
    [ "$attempt" = 1 ] || record_sweep "$attempt"
    if "$check" played "$work/preview.wav" "$work/played-$attempt.wav" 5; then
        pass "the samples played are growlsmith-cli preview's, sample for sample"
        break
    fi
    xruns=$(sed -n 's/.*encountered \([0-9]*\) jack x-runs.*/\1/p' "$work/capture-$attempt.log" | tail -n 1)
    [ "${xruns:-0}" -gt 0 ] || fail "the samples played are not the preview's, and the device ran without x-runs"
    [ "$attempt" != 3 ] || fail "three recordings, each cut by x-runs of a busy machine"
    echo "recording $attempt: the device had $xruns x-runs; recording again"
done

# And the tool makes the very same bank from what the window saved.
"$cli" bank --from "$work/saved/take.bank.json" --output-dir "$work/remade" >/dev/null || fail "bank --from failed"
for file in "$work/saved"/*; do
    cmp -s "$file" "$work/remade/$(basename "$file")" || fail "$(basename "$file") differs from bank --from's"
done
[ "$(find "$work/remade" -type f | wc -l)" = "$(find "$work/saved" -type f | wc -l)" ] || fail "bank --from wrote other files"
pass "growlsmith-cli bank --from writes the same files, byte for byte"

close_and_expect_clean_exit "$send_close_request" "$window"
echo "PASS"
