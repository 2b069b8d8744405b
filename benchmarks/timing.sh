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
