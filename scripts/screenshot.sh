#!/usr/bin/env bash
# Takes the README's screenshot of the real app on a private Xvfb display: a
# synthetic engine recording opened from the command line ("Open with"), then
# detected and generated with the keyboard shortcuts, as a user would.
# usage: screenshot.sh GROWLSMITH MAKE_ENGINE_RECORDING OUTPUT.png
set -euo pipefail

app=$(realpath "$1")
make_recording=$(realpath "$2")
output=$3

# shellcheck source=../tests/lib/x11.sh
source "$(dirname "$0")/../tests/lib/x11.sh"
run_on_private_display GROWLSMITH_SCREENSHOT_DISPLAY "$0" "$@"
create_window_manager_atoms

work=$(mktemp -d)
mkdir -p "$(dirname "$output")"

# A quarter of a second of a stereo engine, its firing rate wandering: few
# enough cycles that the waveform shows between their markers.
"$make_recording" "$work/engine take 3.wav" 0.25 2 >/dev/null

"$app" "$work/engine take 3.wav" >/dev/null 2>&1 &
app_pid=$!
trap 'kill "$app_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Growlsmith$' | head -n 1)
sleep 1
# A click on the screen's background gives it the keyboard, as for a user.
xdotool mousemove --window "$window" 500 350 click 1
xdotool key ctrl+d
sleep 1
xdotool key ctrl+g
sleep 1
import -window "$window" "$output"
echo "Saved $output"
