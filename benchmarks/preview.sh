#!/usr/bin/env bash
# Times growlsmith-cli preview on one core and prints how much faster than
# real time it runs. Run by hand, not by the test suite:
#
#   make build && benchmarks/preview.sh [BUILD_DIR]
#
# The bank: 13 loops, 1000 to 7000 rpm every 500, 48 kHz stereo, cut by
# bank from a synthetic 60 s ramp. The preview: the default, 10 s up the
# bank's range and back down, scored in full, written as a 32-bit WAV; the
# same with --plot. Best wall time of five, pinned to one core with taskset.
# Goal: at least 50 x real time.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli=$build/growlsmith-cli
make_recording=$build/tests/MakeEngineRecording
runs=5

source benchmarks/timing.sh
require_built preview.sh "$cli" "$make_recording"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$make_recording" --sweep "$work/ramp.wav" 800 7200 25 10 25 4 2 >/dev/null
"$cli" bank "$work/ramp.wav" --cylinders 4 --rpm-range 1000:7000:500 --output-dir "$work/bank" --name ramp >/dev/null

best_of() {
    local best=""
    for _ in $(seq "$runs"); do
        local seconds
        seconds=$(seconds_for taskset -c 0 "$@")
        if [ -z "$best" ] || awk "BEGIN { exit !($seconds < $best) }"; then best=$seconds; fi
    done
    echo "$best"
}

plain=$(best_of "$cli" preview "$work/bank/ramp.bank.json" "$work/preview.wav")
plotted=$(best_of "$cli" preview "$work/bank/ramp.bank.json" "$work/preview.wav" --plot "$work/preview.png")

printf '| preview of a 13-loop stereo bank, 10 s, one core | time | against real time |\n'
printf '|---|---|---|\n'
printf '| scored and written | %s s | %s x |\n' "$plain" "$(awk "BEGIN { printf \"%.0f\", 10 / $plain }")"
printf '| scored, written and plotted | %s s | %s x |\n' "$plotted" "$(awk "BEGIN { printf \"%.0f\", 10 / $plotted }")"
