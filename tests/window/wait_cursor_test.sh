#!/usr/bin/env bash
# The real app shows a wait cursor while Detect works on a long recording,
# and the usual cursor once it is done.
#
# usage: wait_cursor_test.sh GROWLSMITH MAKE_ENGINE_RECORDING CURSOR_WATCH
set -euo pipefail

app=$1
make_recording=$2
cursor_watch=$3

# shellcheck source=../lib/x11.sh
source "$(dirname "$0")/../lib/x11.sh"
run_on_private_display GROWLSMITH_CURSOR_TEST_DISPLAY "$0" "$@"

use_app_workdir

create_window_manager_atoms

# Ten minutes of engine: Detect takes a good part of a second.
"$make_recording" "$workdir/engine.wav" 600
"$app" "$workdir/engine.wav" >"$workdir/app.log" 2>&1 &
app_pid=$!

window=$(find_growlsmith_window "$app_pid") || fail "no Growlsmith window"
sleep 1

# The pointer rests on Detect (grid cell 17..20, row 3, 30 px a cell).
xdotool mousemove --window "$window" 555 105
sleep 0.5
"$cursor_watch" 6 >"$workdir/cursor.txt" &
watch_pid=$!
sleep 0.5
xdotool click 1
wait "$watch_pid"

cat "$workdir/cursor.txt"
grep -qx changed "$workdir/cursor.txt" || fail "the cursor never changed while Detect ran"
grep -qx restored "$workdir/cursor.txt" || fail "the cursor did not come back after Detect"
echo "PASS"
