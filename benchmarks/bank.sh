#!/usr/bin/env bash
# Times growlsmith-cli bank side by side with sox, in one run, and prints one
# table. Run by hand, not by the test suite:
#
#   make build && benchmarks/bank.sh [BUILD_DIR]
#
# The ramp: a synthetic four-cylinder, 48 kHz stereo, 16-bit, 60 s: up from
# 800 to 7200 rpm in 25 s, held 10 s, down in 25 s, its true RPM known every
# 10 ms. The bank: 13 loops, 1000 to 7000 rpm every 500.
#
# What bank is measured against is the least a person cutting the same loops
# by hand with sox would run: decoding the ramp once, and writing each of
# the 13 stretches bank cut (as bank.json gives them) into a file of its own.
# Best wall time of five, each side in turn, timed by the shell to the
# microsecond.
#
# It also prints how closely the track follows the truth: the share of the
# cycles in the cycle table, less the ramp's first and last half second,
# whose tracked RPM lies within 2 % of the true one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli=$build/growlsmith-cli
make_recording=$build/tests/MakeEngineRecording
runs=5

source benchmarks/timing.sh
require_built bank.sh "$cli" "$make_recording"
command -v sox >/dev/null || { echo "bank.sh: sox is missing (scripts/setup.sh installs it)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ramp=$work/ramp.wav
"$make_recording" --sweep "$ramp" 800 7200 25 10 25 4 2 >/dev/null
bank=("$cli" bank "$ramp" --cylinders 4 --rpm-range 1000:7000:500 --output-dir "$work/bank" --name ramp)
"${bank[@]}" >/dev/null

# The same stretches, cut and written by sox.
{
    echo "sox '$ramp' -t f32 /dev/null"
    grep -o '"rpm": [0-9.]*\|"sourceStart": [0-9.e-]*\|"sourceEnd": [0-9.e-]*' "$work/bank/ramp.bank.json" \
        | paste - - - | awk -v ramp="$ramp" -v out="$work/sox" \
            '{ printf "sox \047%s\047 \047%s_%s.wav\047 trim %s =%s\n", ramp, out, $2, $4, $6 }'
} >"$work/sox.sh"
[ "$(grep -c trim "$work/sox.sh")" -eq 13 ] || { echo "bank.sh: expected 13 loops" >&2; exit 1; }

best() { sort -n "$1" | head -1; }

: >"$work/bank.times"
: >"$work/sox.times"
for _ in $(seq "$runs"); do
    seconds_for "${bank[@]}" >>"$work/bank.times"; echo >>"$work/bank.times"
    seconds_for sh "$work/sox.sh" >>"$work/sox.times"; echo >>"$work/sox.times"
done
bank_time=$(best "$work/bank.times")
sox_time=$(best "$work/sox.times")

# The tracked RPM of each cycle against the truth at its middle.
read -r share counted < <(cycle_share "$work/bank/ramp.cycles.csv" "${ramp%.wav}.rpm.csv" 48000)
within="$share % of $counted"

printf '| ramp | command | time | against sox |\n'
printf '|---|---|---|---|\n'
printf '| 60 s, 48 kHz stereo | sox: decode, and write the 13 stretches | %s s | 1.00 |\n' "$sox_time"
printf '| 60 s, 48 kHz stereo | growlsmith-cli bank, 13 RPMs | %s s | %s x |\n' "$bank_time" \
    "$(awk "BEGIN { printf \"%.2f\", $bank_time / $sox_time }")"
printf '\nTracked RPM within 2 %% of the truth: %s cycles (goal: 99 %%)\n' "$within"
