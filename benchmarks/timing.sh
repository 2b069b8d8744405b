# Shared by the benchmark scripts that time whole commands; sourced, not run.

# Stops with a hint when a program the benchmark runs has not been built.
# usage: require_built SCRIPT_NAME PROGRAM...
require_built() {
    local script=$1
    shift
    for tool in "$@"; do
        [ -x "$tool" ] || { echo "$script: $tool is missing; run make build first" >&2; exit 2; }
    done
}

# Wall time of one run of a command, in seconds, to the microsecond.
seconds_for() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null
    awk "BEGIN { printf \"%.4f\", $EPOCHREALTIME - $start }"
}

# The share of a cycle table's cycles, less the first and last half second,
# whose RPM is within 2 % of the truth at the cycle's middle, in per cent,
# and how many were counted ("- 0" when none were).
# usage: cycle_share CYCLES_CSV TRUTH_CSV SAMPLE_RATE
cycle_share() {
    awk -F, -v rate="$3" '
        FNR == 1 { next }
        FILENAME ~ /rpm.csv$/ { truth[int($1 * 100 + 0.5)] = $2; last = $1; next }
        {
            middle = ($2 + $3 / 2) / rate
            if (middle < 0.5 || middle > last - 0.5) next
            true_rpm = truth[int(middle * 100 + 0.5)]
            total++
            if ($4 / true_rpm > 0.98 && $4 / true_rpm < 1.02) near++
        }
        END { if (total == 0) print "- 0"; else printf "%.1f %d\n", 100 * near / total, total }' "$2" "$1"
}
