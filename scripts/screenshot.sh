#!/usr/bin/env bash
# Takes a screenshot of the real app's window on a private Xvfb display, for
# the README. usage: screenshot.sh GROWLSMITH OUTPUT.png
set -euo pipefail

app=$(realpath "$1")
output=$2

# shellcheck source=../tests/lib/x11.sh
source "$(dirname "$0")/../tests/lib/x11.sh"
run_on_private_display GROWLSMITH_SCREENSHOT_DISPLAY "$0" "$@"

mkdir -p "$(dirname "$output")"
"$app" >/dev/null 2>&1 &
app_pid=$!
trap 'kill "$app_pid" 2>/dev/null || true' EXIT

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Growlsmith$' | head -n 1)
sleep 1
import -window "$window" "$output"
echo "Saved $output"
