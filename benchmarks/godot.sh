#!/usr/bin/env bash
# How closely Godot, through the addon, plays what the preview plays, on
# banks of real engines, as one table. Run by hand, not by the test suite
# (which does the same on small synthetic banks):
#
#   make build && benchmarks/godot.sh [BUILD_DIR] [ENGINE...]
#
# The engines (default: the first two real ones of torcs-engines.sh whose
# loop has one clear period, as tracking.sh keeps them) become on-load and
# off-load ramps with GrowlsmithMakeRamp, as ramps.sh makes them, 9 dB
# below full scale, and each pair a bank written --for godot, as
# tracking.sh cuts it. GodotPlaybackCheck
# then plays each bank in a throw-away Godot project through
# addons/growlsmith_engine along two paths of SECONDS each, a sweep up and
# down and a load lifted and put back, records Godot's Master bus, has
# growlsmith-cli preview play the RPM and load the addon applied, and
# compares the two, aligned, 50 ms by 50 ms: the pitch bank's own tracker
# hears (worst and median, in per cent), the short-term loudness (worst and
# median difference, dB), and the clicks (Godot's, the preview's, and those
# of Godot's that stand out of what the preview has there), and the windows
# where the tracker hears the preview's engine but not Godot's. Each path is
# played with the addon's equal-power hold and without it. Each path takes
# its SECONDS of real time in Godot.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
seconds=8
headroom_db=-9
make_ramp=$build/GrowlsmithMakeRamp
cli=$build/growlsmith-cli
check=$build/tests/GodotPlaybackCheck

source benchmarks/timing.sh
source benchmarks/torcs-engines.sh
source benchmarks/ramps.sh
require_built godot.sh "$cli" "$make_ramp" "$check"
for tool in godot3-server sox; do
    command -v "$tool" >/dev/null || { echo "godot.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The engines asked for, or the first two real ones with a clear period.
engines=()
if [ $# -gt 0 ]; then
    find_torcs_recordings godot.sh "$build" "no real engines"
    for name in "$@"; do
        for recording in "${torcs_recordings[@]}"; do
            [ "$(basename "$recording" .wav)" = "$name" ] && engines+=("$recording")
        done
    done
else
    find_torcs_recordings godot.sh "$build" "no real engines"
    engines=("${torcs_recordings[@]}")
fi

printf '%-18s %-15s %9s %9s %9s %9s %7s %8s %6s %5s\n' engine path pitch% median% level_dB median_dB clicks preview extra lost
kept=0
for recording in "${engines[@]}"; do
    [ "$kept" -lt 2 ] || break
    name=$(basename "$recording" .wav)
    if ! truth=$("$make_ramp" "$recording" "$work/$name"); then
        continue
    fi
    peak=$(awk '{ print $5 + 0 }' <<<"$truth")
    if [ $# -eq 0 ] && awk -v peak="$peak" -v least="$clear_peak" 'BEGIN { exit !(peak < least) }'; then
        continue
    fi
    # With headroom: two loops in step add up past full scale, and Godot's
    # 16-bit mix, and the preview's file, clip.
    for load in up down; do
        sox "$work/${name}_$load.wav" "$work/${name}_$load-quiet.wav" gain "$headroom_db"
        mv "$work/${name}_$load-quiet.wav" "$work/${name}_$load.wav"
    done
    ramp_bank_settings "$work/${name}_up.rpm.csv"
    echo "godot.sh: bank of $name, $from to $to rpm every $step" >&2
    if ! "$cli" bank "$work/${name}_up.wav" --off "$work/${name}_down.wav" "${ramp_bank_args[@]}" --for godot \
        --output-dir "$work/$name" >/dev/null 2>"$work/$name.log"; then
        echo "godot.sh: no bank of $name: $(tail -1 "$work/$name.log")" >&2
        continue
    fi
    kept=$((kept + 1))
    "$check" "$work/$name/ramp.bank.json" "$seconds" | while read -r path pitch pitch_median level level_median clicks preview extra lost offset; do
        printf '%-18s %-15s %9.3f %9.3f %9.2f %9.2f %7d %8d %6d %5d\n' "$name" "$path" "$pitch" "$pitch_median" "$level" "$level_median" \
            "$clicks" "$preview" "$extra" "$lost"
    done
done
echo "Goal (held): pitch within 0.5 % and level within 1 dB of the preview's in every 50 ms; no click of Godot's own"
