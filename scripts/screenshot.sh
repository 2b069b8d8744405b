#!/usr/bin/env bash
# Takes a screenshot of the real app's window on a private Xvfb display, for
# the README. usage: screenshot.sh GROWLSMITH OUTPUT.png
set -euo pipefail

app=$(realpath "$1")
output=$2

if [ -z "${GROWLSMITH_SCREENSHOT_DISPLAY:-}" ]; then
    export GROWLSMITH_SCREENSHOT_DISPLAY=1
    exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1100x24 -noreset" "$0" "$@"
fi

mkdir -p "$(dirname "$output")"
"$app" >/dev/null 2>&1 &
app_pid=$!
trap 'kill "$app_pid" 2>/dev/null || true' EXIT

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Growlsmith$' | head -n 1)
sleep 1
import -window "$window" "$output"
echo "Saved $output"
