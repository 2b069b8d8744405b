#!/usr/bin/env bash
# Starts the real growlsmith-bank on its own virtual display: first with
# nothing to open, then with a ramp named on its command line. Its window is
# titled "Growlsmith Bank", then, once the ramp is tracked, cut and its bank
# shown, "Growlsmith Bank - ramp.wav". It prints nothing, and quits with
# status 0 when its window is closed.
#
# usage: bank_window_test.sh GROWLSMITH_BANK MAKE_ENGINE_RECORDING SEND_CLOSE_REQUEST
set -euo pipefail

app=$1
make_recording=$2
send_close_request=$3

# shellcheck source=../lib/x11.sh
source "$(dirname "$0")/../lib/x11.sh"
run_on_private_display GROWLSMITH_BANK_WINDOW_TEST_DISPLAY "$0" "$@"

use_app_workdir

create_window_manager_atoms

# libjack says so when no JACK server runs, as it does for the main app:
# that is the audio library's, not the program's.
expect_silent_log() {
    grep -v -e '^Cannot connect to server' -e '^jack server is not running' -e '^JackShmReadWritePtr' "$workdir/app.log" >"$workdir/own.log" || true
    [ -s "$workdir/own.log" ] && fail "the program printed something: $(head -n 1 "$workdir/own.log")"
    echo "ok: the program printed nothing of its own"
}

# Nothing to open: the window alone, at its size.
"$app" >"$workdir/app.log" 2>&1 &
app_pid=$!
window=$(find_window_titled "$app_pid" '^Growlsmith Bank$') || fail "no window titled Growlsmith Bank"
geometry=$(xwininfo -id "$window")
width=$(awk '/^ *Width:/ { print $2 }' <<<"$geometry")
height=$(awk '/^ *Height:/ { print $2 }' <<<"$geometry")
[ "$width" = 1280 ] && [ "$height" = 800 ] || fail "window is ${width}x${height}, expected 1280x800"
echo "ok: window $window titled Growlsmith Bank is ${width}x${height}"
close_and_expect_clean_exit "$send_close_request" "$window"
expect_silent_log

# A ramp up from 800 to 7000 rpm in 12 s, held 2 s, down in 6 s.
"$make_recording" --sweep "$workdir/ramp.wav" 800 7000 12 2 6 4 >/dev/null

"$app" "$workdir/ramp.wav" >"$workdir/app.log" 2>&1 &
app_pid=$!
window=$(find_window_titled "$app_pid" '^Growlsmith Bank') || fail "no Growlsmith Bank window"
echo "ok: window $window is titled $(xdotool getwindowname "$window")"

# Once its bank is shown, the title names the ramp.
shown=""
for _ in $(seq 1 600); do
    [ "$(xdotool getwindowname "$window" 2>/dev/null || true)" = "Growlsmith Bank - ramp.wav" ] && { shown=yes; break; }
    kill -0 "$app_pid" 2>/dev/null || fail "the program exited while making the bank"
    sleep 0.1
done
[ -n "$shown" ] || fail "the bank of ramp.wav was not shown within 60 s: the title is $(xdotool getwindowname "$window")"
echo "ok: the ramp was tracked and its bank shown"

close_and_expect_clean_exit "$send_close_request" "$window"
expect_silent_log
echo "PASS"
