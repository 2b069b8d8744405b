#!/usr/bin/env bash
# Whether a bank played up and down its range dips in loudness where the
# engine it was cut from did not, as one table. Run by hand, not by the test
# suite:
#
#   make build && benchmarks/dips.sh [BUILD_DIR] [RAMP_DIR]
#
# The ramps: those of tracking.sh, the real engines with one clear period and
# four synthetic ones, on load and off, made by tracking.sh itself (into
# RAMP_DIR when it is given and holds none yet, else used from there). Each
# pair goes through bank as tracking.sh cuts it, and the on-load loops are
# previewed along the default path, up the bank's range and back down in
# 10 s. For the preview and for the on-load recording over the same RPMs (the
# stretch of the ramp between the bank's lowest and highest loop, by its
# true RPM), GrowlsmithLoudnessDips takes the short-term loudness of the
# preview's scores (K weighted, 50 ms Hann windows every 10 ms) and each
# window's dip below the median of the second around it:
#   p99, max    the 99th percentile and the largest of those dips, in dB;
#   at          where the preview's deepest dip lies, in seconds;
#   goal        whether the preview's largest dip is within 1 dB of the
#               recording's, and its p99 within 1 dB of the recording's p99.
# Exits 1 when any ramp misses either.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli=$build/growlsmith-cli
dips=$build/GrowlsmithLoudnessDips
# The preview may dip this much deeper than the recording, in dB.
allowance=1

source benchmarks/timing.sh
source benchmarks/torcs-engines.sh
source benchmarks/ramps.sh
require_built dips.sh "$cli" "$dips" "$build/GrowlsmithMakeRamp"
for tool in python3 soxi; do
    command -v "$tool" >/dev/null || { echo "dips.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ramps=${2:-$work/ramps}
mkdir -p "$ramps"

if ! compgen -G "$ramps/*_up.wav" >/dev/null; then
    echo "dips.sh: making the ramps with tracking.sh into $ramps" >&2
    benchmarks/tracking.sh "$build" "$ramps" >/dev/null 2>"$work/tracking.log" || { cat "$work/tracking.log" >&2; exit 1; }
fi

# The lowest and highest RPM of the bank's on-load loops.
# usage: loop_span BANK_JSON -> LOWEST HIGHEST
loop_span() {
    python3 - "$1" <<'EOF'
import json, sys

with open(sys.argv[1]) as file:
    rpms = [loop["rpm"] for loop in json.load(file)["loops"] if loop.get("load", "on") == "on"]
print(min(rpms), max(rpms))
EOF
}

# When the truth first reaches LOWEST and last stays at or below HIGHEST.
# usage: truth_stretch TRUTH_CSV LOWEST HIGHEST -> FROM_SECONDS TO_SECONDS
truth_stretch() {
    awk -F, -v low="$2" -v high="$3" '
        FNR == 1 { next }
        from == "" && $2 >= low { from = $1 }
        $2 <= high { to = $1 }
        END { print from, to }' "$1"
}

# usage: within MEASURE LIMIT -> "yes" when MEASURE <= LIMIT + allowance
within() {
    awk -v measure="$1" -v limit="$2" -v allowance="$allowance" 'BEGIN { print (measure <= limit + allowance ? "yes" : "no") }'
}

rows=()
misses=()
for up in "$ramps"/*_up.wav; do
    name=$(basename "$up" _up.wav)
    down=$ramps/${name}_down.wav
    truth=${up%.wav}.rpm.csv
    read -r _ _ min_rpm max_rpm from to step < <(bank_ranges "$truth")
    bank=$work/$name/ramp.bank.json

    if ! "$cli" bank "$up" --off "$down" --cylinders 4 --min-rpm "$min_rpm" --max-rpm "$max_rpm" --rpm-range "$from:$to:$step" --name ramp \
        --output-dir "$work/$name" >/dev/null 2>"$work/$name.log"; then
        rows+=("| $name | $(soxi -c "$up") | - | - | - | - | - | - | not written |")
        misses+=("$name (not written)")
        continue
    fi

    preview=$work/$name.preview.wav
    "$cli" preview "$bank" "$preview" --load on >/dev/null
    read -r preview_p99 preview_max preview_at < <("$dips" "$preview")
    read -r lowest highest < <(loop_span "$bank")
    read -r stretch_from stretch_to < <(truth_stretch "$truth" "$lowest" "$highest")
    read -r ramp_p99 ramp_max _ < <("$dips" "$up" "$stretch_from" "$stretch_to")

    max_goal=$(within "$preview_max" "$ramp_max")
    p99_goal=$(within "$preview_p99" "$ramp_p99")
    rows+=("| $name | $(soxi -c "$up") | $lowest to $highest | $preview_p99 | $preview_max | $preview_at | $ramp_p99 | $ramp_max | $max_goal | $p99_goal |")
    if [ "$max_goal" != yes ] || [ "$p99_goal" != yes ]; then
        misses+=("$name")
    fi
done

echo "| ramp | mics | loops rpm | preview p99 dB | preview max dB | at s | recording p99 dB | recording max dB | max ≤ recording's + $allowance | p99 ≤ recording's + $allowance |"
echo "|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "Goal: on every ramp, the preview's largest and p99 dip below its running median within $allowance dB of the recording's own"
if [ ${#misses[@]} -eq 0 ]; then
    echo "Missed by: none"
else
    echo "Missed by: ${misses[*]}"
    exit 1
fi
