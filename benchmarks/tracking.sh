#!/usr/bin/env bash
# How closely bank follows the speed of engines it has never heard, as one
# table. Run by hand, not by the test suite:
#
#   make build && benchmarks/tracking.sh [BUILD_DIR] [RAMP_DIR]
#
# The engines: those real ones of seams.sh (Debian's torcs-data car engine
# samples, fetched the same way) whose loop has one clear period, a
# normalised autocorrelation peak of at least 0.7, and the seam benchmark's
# four synthetic engines held steady. GrowlsmithMakeRamp plays each through
# a varispeed ramp from 0.6 to 2.0 times its speed (the on-load recording)
# and one back down (the off-load one), brighter as it revs, every other
# engine with a second microphone, and knows the true RPM every 10 ms: the
# recording's own period where the ramp plays it (measured over 100 ms
# windows of it, for a steady recording wanders by a few per cent) is one
# firing of a four-cylinder. It also knows where the looped recording joins
# its own start, where the engine jumps and no speed is true.
#
# Each pair goes through bank as a four-cylinder, tracked from 0.8 times the
# lowest true RPM to 1.25 times the highest, into 7 or 8 RPMs from 1.1 times
# the lowest to 0.9 times the highest. For each ramp and load:
#   ours        the share of the cycles in bank's cycle table, less the
#               ramp's first and last half second and those within 60 ms of
#               a join, whose RPM lies within 2 % of the truth at the
#               cycle's middle (when the bank cannot be written, bank runs
#               again with --allow-pitch 400 for its cycle tables alone; "-"
#               when that fails too);
#   aubio       the same share of the 10 ms frames of aubio's YIN (as its
#               yinfast: the same difference function by FFT, the same
#               frames, several times sooner), given a window long enough for
#               the slowest firing, against the true firing rate at each
#               frame's middle (a frame without a pitch is a miss), less the
#               frames whose window comes within 60 ms of a join;
#   written     whether bank wrote the bank;
#   worst loop  the farthest the truth strays from a loop's RPM over the
#               stretch the loop was cut from, in per cent;
#   similarity  the lowest cycleSimilarity of the loops, where bank gives it.
# The ramps are made in a temporary folder, or kept in RAMP_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli=$build/growlsmith-cli
make_ramp=$build/GrowlsmithMakeRamp

source benchmarks/timing.sh
source benchmarks/torcs-engines.sh
source benchmarks/ramps.sh
require_built tracking.sh "$cli" "$make_ramp"
for tool in aubio python3 soxi; do
    command -v "$tool" >/dev/null || { echo "tracking.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ramps=${2:-$work/ramps}
mkdir -p "$ramps"

# The share of aubio's YIN frames against the true firing rate, each
# frame timed at the middle of its window (aubio gives the start of its
# hop, the window ending a hop later).
# usage: aubio_share RAMP TRUTH_CSV SAMPLE_RATE LOWEST_RPM
aubio_share() {
    local rate=$3 hop window=2 longest
    hop=$(((rate + 50) / 100))
    # Two periods of the slowest firing tracked, 0.8 times the lowest truth.
    longest=$(awk -v rate="$rate" -v rpm="$4" 'BEGIN { printf "%d", 2 * rate * 30 / (0.8 * rpm) + 1 }')
    while [ "$window" -lt "$longest" ]; do
        window=$((window * 2))
    done
    aubio pitch -m yinfast -B "$window" -H "$hop" -i "$1" 2>/dev/null \
        | awk -v shift="$((hop - window / 2))" -v window="$window" -v rate="$rate" -v margin="$join_margin_seconds" '
        FILENAME ~ /joins.csv$/ { if (FNR > 1) joins[++joined] = $1; next }
        FILENAME ~ /rpm.csv$/ { if (FNR > 1) { split($0, row, ","); truth[int(row[1] * 100 + 0.5)] = row[2]; last = row[1] } next }
        '"$near_join_awk"'
        {
            middle = $1 + shift / rate
            if (middle < 0.5 || middle > last - 0.5) next
            if (near_join(middle - window / 2 / rate, middle + window / 2 / rate)) next
            firing = truth[int(middle * 100 + 0.5)] / 30
            total++
            if ($2 / firing > 0.98 && $2 / firing < 1.02) near++
        }
        END { if (total == 0) print "-"; else printf "%.1f", 100 * near / total }' "$5" "$2" -
}

# From bank.json: the worst loop of each load, in per cent of its RPM, and
# the lowest cycleSimilarity of each ("-" where there is none).
# usage: loop_measures BANK_JSON UP_TRUTH_CSV DOWN_TRUTH_CSV
loop_measures() {
    python3 - "$@" <<'EOF'
import csv, json, sys

def truth_of(path):
    with open(path) as file:
        return [(float(row["seconds"]), float(row["rpm"])) for row in csv.DictReader(file)]

with open(sys.argv[1]) as file:
    bank = json.load(file)
truths = {"on": truth_of(sys.argv[2]), "off": truth_of(sys.argv[3])}
worst, similarity = {}, {}
for loop in bank.get("loops", []):
    load = loop.get("load", "on")
    rpm = loop["rpm"]
    start, end = loop["sourceStart"], loop["sourceEnd"]
    truth = truths[load]
    stretch = [r for t, r in truth if start <= t <= end]
    stretch = stretch or [min(truth, key=lambda point: abs(point[0] - (start + end) / 2))[1]]
    worst[load] = max([worst.get(load, 0.0)] + [100 * abs(r / rpm - 1) for r in stretch])
    if "cycleSimilarity" in loop:
        similarity[load] = min(similarity.get(load, float("inf")), loop["cycleSimilarity"])
def shown(values, load, form):
    return form % values[load] if load in values else "-"

print(shown(worst, "on", "%.2f"), shown(worst, "off", "%.2f"),
      shown(similarity, "on", "%.3f"), shown(similarity, "off", "%.3f"))
EOF
}

make_ramps tracking.sh "$build" "$ramps"

rows=()
misses=()
for entry in "${ramps_kept[@]}"; do
    name=${entry%:*}
    microphones=$((1 + ${entry#*:}))
    up=$ramps/${name}_up
    down=$ramps/${name}_down
    rate=$(soxi -r "$up.wav")
    ramp_bank_settings "$up.rpm.csv"

    echo "tracking.sh: bank of $name, $from to $to rpm every $step" >&2
    written=no
    tables=$work/$name
    if "$cli" bank "$up.wav" --off "$down.wav" "${ramp_bank_args[@]}" --output-dir "$work/$name" >/dev/null 2>"$work/$name.log"; then
        written=yes
    elif ! "$cli" bank "$up.wav" --off "$down.wav" "${ramp_bank_args[@]}" --allow-pitch 400 --output-dir "$work/$name-pitched" \
        >/dev/null 2>>"$work/$name.log"; then
        tables=""
    else
        tables=$work/$name-pitched
    fi
    sed "s/^/tracking.sh: $name: /" "$work/$name.log" >&2

    ours_on=-
    ours_off=-
    if [ -n "$tables" ]; then
        ours_on=$(cycle_share "$tables/ramp_on.cycles.csv" "$up.rpm.csv" "$rate" "$up.joins.csv" | cut -d' ' -f1)
        ours_off=$(cycle_share "$tables/ramp_off.cycles.csv" "$down.rpm.csv" "$rate" "$down.joins.csv" | cut -d' ' -f1)
    fi
    aubio_on=$(aubio_share "$up.wav" "$up.rpm.csv" "$rate" "$lowest" "$up.joins.csv")
    aubio_off=$(aubio_share "$down.wav" "$down.rpm.csv" "$rate" "$lowest" "$down.joins.csv")

    worst_on=-
    worst_off=-
    similar_on=-
    similar_off=-
    if [ "$written" = yes ]; then
        read -r worst_on worst_off similar_on similar_off < <(loop_measures "$work/$name/ramp.bank.json" "$up.rpm.csv" "$down.rpm.csv")
    fi

    rows+=("| $name | $microphones | $lowest to $highest | $ours_on | $ours_off | $aubio_on | $aubio_off | $written | $worst_on | $worst_off | $similar_on | $similar_off |")

    missed=()
    for share in "on:$ours_on" "off:$ours_off"; do
        value=${share#*:}
        if [ "$value" = - ]; then
            missed+=("ours ${share%%:*} -")
        elif awk -v share="$value" 'BEGIN { exit !(share < 99) }'; then
            missed+=("ours ${share%%:*} $value %")
        fi
    done
    [ "$written" = yes ] || missed+=("not written")
    for worst in "on:$worst_on" "off:$worst_off"; do
        value=${worst#*:}
        if [ "$value" != - ] && awk -v worst="$value" 'BEGIN { exit !(worst > 3) }'; then
            missed+=("worst loop ${worst%%:*} $value %")
        fi
    done
    if [ ${#missed[@]} -gt 0 ]; then
        misses+=("$name: $(joined ", " "${missed[@]}")")
    fi
done

echo "| ramp | mics | true rpm | ours on % | ours off % | aubio on % | aubio off % | written | worst loop on % | worst loop off % | lowest cycleSimilarity on | lowest cycleSimilarity off |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "Goal: ≥ 99 % of cycles within 2 % of the truth on every ramp and load; every bank written; every loop within 3 %"
if [ ${#misses[@]} -eq 0 ]; then
    echo "Missed by: none"
else
    echo "Missed by: $(joined "; " "${misses[@]}")"
fi
if [ ${#ramps_left_out[@]} -gt 0 ]; then
    echo "Left out, without one clear period (autocorrelation peak below $clear_peak): $(joined ", " "${ramps_left_out[@]}")"
fi
