#!/usr/bin/env bash
# Times growlsmith-cli batch over 20 one-minute recordings with --jobs 1 and
# with --jobs 2, in one run, and prints the times and their ratio. Run by hand,
# not by the test suite:
#
#   make build && benchmarks/batch.sh [BUILD_DIR]
#
# The recordings are 48 kHz stereo 16-bit synthetic engines; each is rendered
# to three RPMs (a 4-cylinder four-stroke at 2000, 3000 and 4000 RPM) as
# 16-bit WAVs with loop points. Best of three runs for each job count; the
# runs alternate so that a drift of the machine's speed touches both.
# The goal on 2 cores: --jobs 2 takes at most 0.6 x the time of --jobs 1.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli=$build/growlsmith-cli
make_recording=$build/tests/MakeEngineRecording
recordings=20
runs=3

for tool in "$cli" "$make_recording"; do
    [ -x "$tool" ] || { echo "batch.sh: $tool is missing; run make build first" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"

for i in $(seq -w 1 "$recordings"); do
    "$make_recording" "$work/in/take$i.wav" 60
done

# Wall seconds of one batch run.
time_batch() {
    rm -rf "$work/out"
    /usr/bin/time -f "%e" -o "$work/time" "$cli" batch "$work/in" --output-dir "$work/out" \
        --rpm 2000,3000,4000 --cylinders 4 --bits 16 --loop-points --jobs "$1" >/dev/null 2>"$work/stderr" \
        || { cat "$work/stderr" >&2; exit 1; }
    cat "$work/time"
}

best_one="" best_two=""
for _ in $(seq "$runs"); do
    one=$(time_batch 1)
    two=$(time_batch 2)
    if [ -z "$best_one" ] || awk "BEGIN { exit !($one < $best_one) }"; then best_one=$one; fi
    if [ -z "$best_two" ] || awk "BEGIN { exit !($two < $best_two) }"; then best_two=$two; fi
done

printf '| batch of %d one-minute recordings, 3 RPMs each | time (best of %d) | against --jobs 1 |\n' "$recordings" "$runs"
printf '|---|---|---|\n'
printf '| --jobs 1 | %s s | 1.00 |\n' "$best_one"
printf '| --jobs 2 | %s s | %s |\n' "$best_two" "$(awk "BEGIN { printf \"%.2f\", $best_two / $best_one }")"
printf 'cores: %s\n' "$(nproc)"
