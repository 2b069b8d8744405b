#!/usr/bin/env bash
# Whether preview's judge passes the banks bank cuts from real engines and
# catches one loop spoiled as a listener would hear it, in the zones round
# that loop, as one table. Run by hand, not by the test suite:
#
#   make build && benchmarks/preview-gate.sh [BUILD_DIR] [RAMP_DIR]
#
# The ramps are tracking.sh's (benchmarks/ramps.sh makes them, in a
# temporary folder or kept in RAMP_DIR), and each honest bank is the one
# tracking.sh cuts: the on-load and off-load ramps, 7 or 8 RPMs. Then one
# on-load loop at a middle RPM (the lower middle one of the bank's RPMs,
# never the lowest or the highest) is spoiled in a copy of the bank by
# GrowlsmithSpoilLoop (benchmarks/SpoilLoop.cpp says how, and why each is
# heard), one spoil a copy:
#   timbre  the loop bank cuts from the same on-load ramp at 1.3 times the
#           RPM, its cycles resampled to the honest loop's length: the
#           right pitch, the wrong formants and brightness;
#   level   4 dB louder;
#   click   one sample at twice the loop's peak, of the other sign;
#   engine  the loop bank cuts at the same RPM from the next ramp whose
#           bank would hold that RPM, another engine, resampled alike;
#   gap     10 ms of silence in its middle, with no fade;
#   wrap    a step of the loop's peak where it wraps;
#   detune  its cycles 3 % long, so that it plays 51 cents flat.
# Each bank goes through preview --load on --fail-on-issues --json along
# its default path, the bank's range up and back down. A cell says
# "passed", or lists the flagged zones with the scores over their goals in
# each: the zone's own list of them where preview gives one (zones[].over),
# or else those of the zone's own figures over the goals, where the JSON
# gives them. A spoil's cell starts with "caught" when a zone touching the
# spoiled loop's RPM is flagged, or "missed"; "caught (new: ...)" names the
# scores such a zone fails that the honest bank's same zone did not (or
# "zone flagged", where the honest one passed). The summary counts the
# honest banks passing, each spoil caught in its zone (and of those, how many
# by something new), and the ramps that give a bank.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli=$build/growlsmith-cli
spoil_loop=$build/GrowlsmithSpoilLoop
spoils=(timbre level click engine gap wrap detune)
timbre_rpm_ratio=1.3

source benchmarks/timing.sh
source benchmarks/torcs-engines.sh
source benchmarks/ramps.sh
require_built preview-gate.sh "$cli" "$build/GrowlsmithMakeRamp" "$spoil_loop"
command -v python3 >/dev/null || { echo "preview-gate.sh: python3 is missing (scripts/setup.sh installs it)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ramps=${2:-$work/ramps}
mkdir -p "$ramps"

# The on-load loop a bank's spoils go into: the lower middle of its RPMs.
# usage: middle_rpm BANK_JSON
middle_rpm() {
    python3 - "$1" <<'EOF'
import json, sys

with open(sys.argv[1]) as file:
    loops = json.load(file)["loops"]
rpms = sorted(loop["rpm"] for loop in loops if loop.get("load", "on") == "on")
print("%g" % rpms[(len(rpms) - 1) // 2])
EOF
}

# One cell of the table from preview's JSON and exit code, as
# "STATUS<tab>CELL": STATUS passed, flagged or failed for the honest bank,
# and caught, caught-new (caught by a score the honest bank's same zone did
# not fail, or in a zone the honest bank's passed), missed or failed for a
# spoil.
# usage: preview_cell PREVIEW_JSON EXIT_CODE [SPOILED_RPM HONEST_PREVIEW_JSON]
preview_cell() {
    python3 - "$@" <<'EOF'
import json, sys

def read(path):
    try:
        with open(path) as file:
            return json.load(file)
    except (OSError, ValueError):
        return None

def off_the_line(entries, key, rpm, goal):
    return any(abs(entry.get(key, 0.0)) > goal for entry in entries if entry.get("rpm") == rpm)

def scores_over(zone, preview):
    """The zone's own list where preview gives it, or else its figures over the goals."""
    if "over" in zone:
        return list(zone["over"])
    goals = preview.get("goals", {})
    over = []
    checks = [("tracking", "medianTrackingPercent", "trackingPercent"), ("step", "largestStepDb", "stepDb"),
              ("dip", "deepestDipDb", "dipDb"), ("clicks", "clicks", "clicks")]
    for name, figure, goal in checks:
        if figure in zone and goal in goals and zone[figure] > goals[goal]:
            over.append(name)
    ends = (zone.get("lowerRpm"), zone.get("upperRpm"))
    for name, entries, key, goal in [("level", "levels", "offTheLineDb", "levelDb"), ("timbre", "timbre", "offTheLineCents", "timbreCents")]:
        if goal in goals and any(off_the_line(preview.get(entries, []), key, rpm, goals[goal]) for rpm in ends):
            over.append(name)
    return over

def touches(zone, rpm):
    return abs(zone["lowerRpm"] - rpm) < 0.5 or abs(zone["upperRpm"] - rpm) < 0.5

def flagged(preview):
    return [zone for zone in preview.get("zones", []) if zone.get("flagged")]

def described(zone, preview):
    over = scores_over(zone, preview)
    text = "%d-%d" % (round(zone["lowerRpm"]), round(zone["upperRpm"]))
    return text + (": " + ", ".join(over) if over else "")

preview, code = read(sys.argv[1]), int(sys.argv[2])
spoiled = float(sys.argv[3]) if len(sys.argv) > 3 else None
honest = read(sys.argv[4]) if len(sys.argv) > 4 else None

if preview is None or code not in (0, 3):
    print("failed\tpreview failed")
    sys.exit()

zones = flagged(preview)
cell = "; ".join(described(zone, preview) for zone in zones) if zones else "passed"
if zones and code == 0:
    cell += " (exit 0)"
if not zones and code == 3:
    cell = "over goals: " + ", ".join(preview.get("overGoals", [])) + ", no zone flagged"

if spoiled is None:
    print("%s\t%s" % ("passed" if code == 0 else "flagged", cell))
    sys.exit()

# What the spoil added in its zones: a score the honest bank's same zone did
# not fail, or the zone flagged where the honest one was not.
honest_over = {}
for zone in flagged(honest or {}):
    honest_over[(zone["lowerRpm"], zone["upperRpm"])] = set(scores_over(zone, honest))
caught = [zone for zone in zones if touches(zone, spoiled)]
added, newly_flagged = set(), False
for zone in caught:
    key = (zone["lowerRpm"], zone["upperRpm"])
    newly_flagged |= key not in honest_over
    added |= set(scores_over(zone, preview)) - honest_over.get(key, set())
if not caught:
    print("missed\tmissed: %s" % cell)
elif added or newly_flagged:
    print("caught-new\tcaught (new: %s): %s" % (", ".join(sorted(added)) or "zone flagged", cell))
else:
    print("caught\tcaught: %s" % cell)
EOF
}

# Runs preview on a bank, its JSON into PREVIEW_JSON, and prints its exit
# code; its message goes to the log.
# usage: preview_code BANK_JSON PREVIEW_JSON LOG
preview_code() {
    local code=0
    "$cli" preview "$1" "$work/preview.wav" --load on --fail-on-issues --json >"$2" 2>>"$3" || code=$?
    echo "$code"
}

# The next ramp after NAME, round the list, whose bank would hold RPM: its
# name, or nothing.
# usage: other_engine NAME RPM
other_engine() {
    local name=$1 rpm=$2 count=${#ramps_kept[@]} at=0 i candidate from to
    for i in "${!ramps_kept[@]}"; do
        [ "${ramps_kept[$i]%:*}" = "$name" ] && at=$i
    done
    for ((i = 1; i < count; i++)); do
        candidate=${ramps_kept[$(((at + i) % count))]%:*}
        read -r _ _ _ _ from to _ < <(bank_ranges "$ramps/${candidate}_up.rpm.csv")
        if awk -v rpm="$rpm" -v from="$from" -v to="$to" 'BEGIN { exit !(rpm >= from && rpm <= to) }'; then
            echo "$candidate"
            return
        fi
    done
}

# A bank of one on-load loop at RPM cut from a ramp with tracking.sh's
# tracking range for it; true when bank wrote it.
# usage: donor_bank NAME RPM OUTPUT_DIR LOG
donor_bank() {
    ramp_bank_settings "$ramps/${1}_up.rpm.csv"
    "$cli" bank "$ramps/${1}_up.wav" "${ramp_track_args[@]}" --rpm "$2" --name donor --output-dir "$3" >/dev/null 2>>"$4"
}

make_ramps preview-gate.sh "$build" "$ramps"

rows=()
declare -A caught caught_new tried
honest_passing=0
banks=0
for entry in "${ramps_kept[@]}"; do
    name=${entry%:*}
    up=$ramps/${name}_up
    down=$ramps/${name}_down
    log=$work/$name.log
    ramp_bank_settings "$up.rpm.csv"

    echo "preview-gate.sh: bank of $name, $from to $to rpm every $step" >&2
    if ! "$cli" bank "$up.wav" --off "$down.wav" "${ramp_bank_args[@]}" --output-dir "$work/$name/honest" >/dev/null 2>"$log"; then
        sed "s/^/preview-gate.sh: $name: /" "$log" >&2
        cells=("bank refused: $(head -n 1 "$log" | sed 's/^growlsmith-cli: //; s/|/\\|/g')")
        for _ in "${spoils[@]}"; do
            cells+=("-")
        done
        rows+=("| $name | $(joined " | " "${cells[@]}") |")
        continue
    fi
    banks=$((banks + 1))

    honest_json=$work/$name/honest.preview.json
    code=$(preview_code "$work/$name/honest/ramp.bank.json" "$honest_json" "$log")
    IFS=$'\t' read -r status cell < <(preview_cell "$honest_json" "$code")
    [ "$status" = passed ] && honest_passing=$((honest_passing + 1))
    cells=("$cell")

    rpm=$(middle_rpm "$work/$name/honest/ramp.bank.json")
    echo "preview-gate.sh: spoiling the $rpm rpm on-load loop of $name" >&2
    for spoil in "${spoils[@]}"; do
        copy=$work/$name/$spoil
        cp -r "$work/$name/honest" "$copy"
        donor=()
        case $spoil in
            timbre)
                donor_rpm=$(awk -v rpm="$rpm" -v ratio="$timbre_rpm_ratio" 'BEGIN { printf "%d", rpm * ratio + 0.5 }')
                donor_bank "$name" "$donor_rpm" "$copy-donor" "$log" && donor=("$copy-donor/donor.bank.json")
                ;;
            engine)
                other=$(other_engine "$name" "$rpm")
                [ -n "$other" ] && donor_bank "$other" "$rpm" "$copy-donor" "$log" && donor=("$copy-donor/donor.bank.json")
                ;;
        esac
        if [[ $spoil == timbre || $spoil == engine ]] && [ ${#donor[@]} -eq 0 ]; then
            cells+=("no donor loop")
            continue
        fi
        if ! "$spoil_loop" "$copy/ramp.bank.json" "$rpm" "$spoil" "${donor[@]}" 2>>"$log"; then
            cells+=("not spoiled")
            continue
        fi

        code=$(preview_code "$copy/ramp.bank.json" "$copy.preview.json" "$log")
        IFS=$'\t' read -r status cell < <(preview_cell "$copy.preview.json" "$code" "$rpm" "$honest_json")
        tried[$spoil]=$((${tried[$spoil]:-0} + 1))
        if [[ $status == caught* ]]; then
            caught[$spoil]=$((${caught[$spoil]:-0} + 1))
        fi
        if [ "$status" = caught-new ]; then
            caught_new[$spoil]=$((${caught_new[$spoil]:-0} + 1))
        fi
        [ "$spoil" = engine ] && cell="($other) $cell"
        cells+=("$cell")
    done
    rows+=("| $name ($rpm rpm) | $(joined " | " "${cells[@]}") |")
done

echo "| ramp (spoiled rpm) | honest | $(joined " | " "${spoils[@]}") |"
echo "|---|---|$(printf -- '---|%.0s' "${spoils[@]}")"
printf '%s\n' "${rows[@]}"
echo
echo "Honest banks passing: $honest_passing/$banks"
for spoil in "${spoils[@]}"; do
    echo "$spoil caught in its zone: ${caught[$spoil]:-0}/${tried[$spoil]:-0} (${caught_new[$spoil]:-0} of them by a score the honest bank's zone did not fail)"
done
echo "Ramps giving a bank: $banks/${#ramps_kept[@]}"
if [ ${#ramps_left_out[@]} -gt 0 ]; then
    echo "Left out, without one clear period (autocorrelation peak below $clear_peak): $(joined ", " "${ramps_left_out[@]}")"
fi
