#!/usr/bin/env bash
# Starts the real Growlsmith executable on its own virtual display, waits for
# its window, checks the window's size and a few pixels of a screenshot, then
# closes it through the window protocol and expects a clean exit.
#
# usage: window_test.sh GROWLSMITH SEND_CLOSE_REQUEST
set -euo pipefail

app=$1
send_close_request=$2

# Under CI there is no display: re-run this script inside a private Xvfb.
# shellcheck source=../lib/x11.sh
source "$(dirname "$0")/../lib/x11.sh"
run_on_private_display GROWLSMITH_WINDOW_TEST_DISPLAY "$0" "$@"

use_app_workdir

create_window_manager_atoms

"$app" >"$workdir/app.log" 2>&1 &
app_pid=$!

window=$(find_growlsmith_window "$app_pid") || fail "no Growlsmith window"

# Let the first paint land before looking at it.
sleep 1

geometry=$(xwininfo -id "$window")
width=$(awk '/^ *Width:/ { print $2 }' <<<"$geometry")
height=$(awk '/^ *Height:/ { print $2 }' <<<"$geometry")
[ "$width" = 990 ] && [ "$height" = 1020 ] || fail "window is ${width}x${height}, expected 990x1020"
echo "window $window is ${width}x${height}"

import -window "$window" "$workdir/shot.png"

pixel() {
    convert "$workdir/shot.png" -format "%[hex:u.p{$1,$2}]" info: | cut -c1-6
}

expect_pixel() {
    local x=$1 y=$2 expected=$3 what=$4 actual
    actual=$(pixel "$x" "$y")
    [ "$actual" = "$expected" ] || fail "$what at ($x, $y) is #$actual, expected #$expected"
    echo "ok: $what at ($x, $y) is #$actual"
}

expect_pixel 5 5 282A2E "background"
expect_pixel 5 345 282A2E "the empty row below the groups"
expect_pixel 100 420 000000 "the source display's band"
expect_pixel 100 750 000000 "the output display's band"

"$send_close_request" "$window" || fail "could not send the close request"

for _ in $(seq 1 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the app is still running 10 s after its window was closed"

status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" = 0 ] || fail "the app exited with status $status after its window was closed"
echo "ok: closing the window quit the app with status 0"
