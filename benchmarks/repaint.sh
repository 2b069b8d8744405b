#!/usr/bin/env bash
# Measures from outside what one full repaint of the app costs, before and
# after Detect, on a long recording: the real app on a private Xvfb display,
# the recording opened through the Open dialog, xrefresh to make the X server
# expose the whole window, ten times a second apart, and the app's CPU time
# (user + system, from /proc) per repaint, less what it spends idle in a
# second. Run by hand:
#
#   make build && benchmarks/repaint.sh [APP] [MINUTES]
#
# (default: build/Growlsmith_artefacts/Release/Growlsmith, 10 minutes of
# engine recording from build/tests/MakeEngineRecording).
set -euo pipefail
cd "$(dirname "$0")/.."
app=${1:-build/Growlsmith_artefacts/Release/Growlsmith}
minutes=${2:-10}
make_recording=build/tests/MakeEngineRecording
app=$(realpath "$app")

# shellcheck source=../tests/lib/x11.sh
source tests/lib/x11.sh
run_on_private_display GROWLSMITH_REPAINT_DISPLAY "$0" "$@"

work=$(mktemp -d)
export HOME="$work/home"
mkdir -p "$HOME"
app_pid=""
trap '[ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null; rm -rf "$work"' EXIT
create_window_manager_atoms

"$make_recording" "$work/engine.wav" $((minutes * 60))

cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$app_pid/stat"
}

repeats=10

# CPU seconds per repeat the app spends while the command runs $repeats
# times, a second apart (the clock counts in hundredths).
cpu_seconds_per_run() {
    local before after
    before=$(cpu_ticks)
    for _ in $(seq "$repeats"); do
        "$@"
        sleep 1
    done
    after=$(cpu_ticks)
    awk "BEGIN { printf \"%.4f\", ($after - $before) / $(getconf CLK_TCK) / $repeats }"
}

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(find_growlsmith_window "$app_pid") || exit 1
sleep 2
unit=$(( $(xwininfo -id "$window" | awk '/^ *Width:/ { print $2 }') / 33 ))

click_cell() {
    xdotool mousemove --window "$window" $(( ($1 * 2 + $3) * unit / 2 )) $(( ($2 * 2 + $4) * unit / 2 )) click 1
}

click_cell 1 3 3 1 # Open
dialog=$(timeout 30 xdotool search --sync --onlyvisible --name "Select a Wave file" | head -n 1)
sleep 2.5
xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool type --delay 25 "/"
sleep 0.7
xdotool type --delay 25 "${work:1}/engine.wav"
sleep 0.5
xdotool key Return
sleep $((2 + minutes / 10))

idle=$(cpu_seconds_per_run true)
before=$(cpu_seconds_per_run xrefresh)

click_cell 17 3 3 1 # Detect
sleep $((3 + minutes / 5))

after=$(cpu_seconds_per_run xrefresh)
mkdir -p build
import -window "$window" build/repaint-after-detect.png
regions=$(build/growlsmith-cli detect "$work/engine.wav" | head -n 1)

echo "recording: $minutes min, $regions"
echo "idle, per second: $idle s CPU"
echo "repaint before Detect: $before s CPU (less idle: $(awk "BEGIN { print $before - $idle }"))"
echo "repaint after Detect:  $after s CPU (less idle: $(awk "BEGIN { print $after - $idle }"))"
echo "the window after Detect: build/repaint-after-detect.png"
awk "BEGIN { b = $before - $idle; a = $after - $idle; if (b > 0) printf \"after / before: %.2f\n\", a / b }"
