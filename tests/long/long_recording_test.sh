#!/usr/bin/env bash
# A one-hour, 48 kHz stereo engine recording, its firing rate wandering
# between about 100 and 200 Hz (some 570,000 cycles), through the app's
# loader, Detect, Generate and Save. The files live in a scratch folder
# removed afterwards.
# usage: long_recording_test.sh LONG_RECORDING_CHECK MAKE_ENGINE_RECORDING
set -euo pipefail
check=$1
make_recording=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$make_recording" "$work/hour.wav" 3600
echo "input: $(du -h "$work/hour.wav" | cut -f1)"

if [ -x /usr/bin/time ]; then
    status=0
    /usr/bin/time -v "$check" "$work/hour.wav" "$work/out.wav" 2>"$work/time.log" || status=$?
    grep -E "FAIL|Maximum resident|Elapsed" "$work/time.log"
    exit $status
else
    "$check" "$work/hour.wav" "$work/out.wav"
fi
