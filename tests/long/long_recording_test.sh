#!/usr/bin/env bash
# A one-hour, 48 kHz stereo recording through the app's loader, Detect,
# Generate and Save. The files live in a scratch folder removed afterwards.
# usage: long_recording_test.sh LONG_RECORDING_CHECK
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -n -r 48000 -c 2 -b 16 "$work/hour.wav" synth 3600 sine 40 sine 80 remix 1,2v0.4 2,1v0.4 gain -3
echo "input: $(du -h "$work/hour.wav" | cut -f1)"

if [ -x /usr/bin/time ]; then
    /usr/bin/time -v "$check" "$work/hour.wav" "$work/out.wav" 2>"$work/time.log"
    grep -E "Maximum resident|Elapsed" "$work/time.log"
else
    "$check" "$work/hour.wav" "$work/out.wav"
fi
