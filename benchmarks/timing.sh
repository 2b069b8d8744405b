# Shared by the benchmark scripts that time whole commands; sourced, not run.

# How near a ramp's join a measurement is left out: bank's track smooths
# over 70 ms and measures each period over one and a half of it, which
# spreads the jump at a join about that far.
join_margin_seconds=0.06

# awk: whether the stretch from START to END seconds comes within the margin
# of one of the joins read into joins[1..joined].
near_join_awk='
    function near_join(start, end,    i) {
        for (i = 1; i <= joined; i++)
            if (joins[i] > start - margin && joins[i] < end + margin) return 1
        return 0
    }'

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
# and how many were counted ("- 0" when none were). Given a ramp's joins
# (GrowlsmithMakeRamp's .joins.csv), the cycles within 60 ms of one are left
# out too: the recording jumps from its end to its start there, at no speed.
# usage: cycle_share CYCLES_CSV TRUTH_CSV SAMPLE_RATE [JOINS_CSV]
cycle_share() {
    awk -F, -v rate="$3" -v margin="$join_margin_seconds" '
        FNR == 1 { next }
        FILENAME ~ /joins.csv$/ { joins[++joined] = $1; next }
        FILENAME ~ /rpm.csv$/ { truth[int($1 * 100 + 0.5)] = $2; last = $1; next }
        {
            middle = ($2 + $3 / 2) / rate
            if (middle < 0.5 || middle > last - 0.5) next
            if (near_join($2 / rate, ($2 + $3) / rate)) next
            true_rpm = truth[int(middle * 100 + 0.5)]
            total++
            if ($4 / true_rpm > 0.98 && $4 / true_rpm < 1.02) near++
        }
        '"$near_join_awk"'
        END { if (total == 0) print "- 0"; else printf "%.1f %d\n", 100 * near / total, total }' ${4:+"$4"} "$2" "$1"
}
