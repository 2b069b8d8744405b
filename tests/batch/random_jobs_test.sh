#!/usr/bin/env bash
# Random Regions over a batch draws each recording's own srand (seed)
# sequence, however many jobs run beside it: with rand() made to give the
# processor away at every call, --jobs 3 must still write exactly the files
# and print exactly the lines of --jobs 1.
# usage: random_jobs_test.sh GROWLSMITH_CLI MAKE_ENGINE_RECORDING YIELDING_RAND_LIBRARY
set -euo pipefail
cli=$1
make_recording=$2
shim=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/in"
for seconds in 2 3 4 5 6 7; do
    "$make_recording" "$work/in/engine-$seconds.wav" "$seconds" 2 >/dev/null
done

for jobs in 1 3; do
    LD_PRELOAD=$shim "$cli" batch "$work/in" --output-dir "$work/out$jobs" --mode random --seed 7 \
        --jobs "$jobs" --json 2>/dev/null | sed "s|$work/out$jobs|OUT|g" >"$work/stdout$jobs"
done

status=0
if ! diff -q "$work/stdout1" "$work/stdout3" >/dev/null; then
    echo "FAIL: stdout differs between --jobs 1 and --jobs 3"
    diff "$work/stdout1" "$work/stdout3" | head -5
    status=1
fi
if ! diff -r -q "$work/out1" "$work/out3"; then
    echo "FAIL: the files differ between --jobs 1 and --jobs 3"
    status=1
fi
[ "$(ls "$work/out1" | wc -l)" -eq 6 ] || { echo "FAIL: expected 6 loops, got $(ls "$work/out1")"; status=1; }
[ $status -eq 0 ] && echo "6 recordings, the same files and lines with 1 and 3 jobs"
exit $status
