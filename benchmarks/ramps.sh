# shellcheck shell=bash
# The varispeed ramps of known truth that tracking.sh and preview-gate.sh
# share, and the bank tracking.sh cuts from each. Sourced after timing.sh
# and torcs-engines.sh, not run.

synthetic_engines=4
clear_peak=0.7

# Makes the on-load and off-load ramps of every engine with
# GrowlsmithMakeRamp into RAMP_DIR: the real engines of torcs-engines.sh
# whose loop has one clear period, then the synthetic ones, every other
# engine with a second microphone. Lists in ramps_kept each ramp made as
# NAME:SECOND_MICROPHONES, and in ramps_left_out each engine left out, why
# in brackets. Each takes a second or two.
# usage: make_ramps SCRIPT_NAME BUILD_DIR RAMP_DIR
make_ramps() {
    local script=$1 make_ramp=$2/GrowlsmithMakeRamp ramps=$3
    local engines engine name source_args microphone truth peak index=0

    find_torcs_recordings "$script" "$2" "only synthetic engines"

    # Every engine as MakeRamp's arguments: a file, or a synthetic seed.
    engines=("${torcs_recordings[@]}")
    for seed in $(seq "$synthetic_engines"); do
        engines+=("--synthetic $seed")
    done

    ramps_kept=()
    ramps_left_out=()
    for engine in "${engines[@]}"; do
        if [[ $engine == --synthetic* ]]; then
            name=synthetic-${engine#--synthetic }
            source_args=(--synthetic "${engine#--synthetic }")
        else
            name=$(basename "$engine" .wav)
            source_args=("$engine")
        fi
        microphone=()
        if [ $((index % 2)) -eq 1 ]; then
            microphone=(--second-mic)
        fi
        index=$((index + 1))

        # "period P ms, peak R, N rpm at the recorded speed, ..."
        if ! truth=$("$make_ramp" "${source_args[@]}" "$ramps/$name" "${microphone[@]}"); then
            ramps_left_out+=("$name (no period)")
            continue
        fi
        echo "$script: ramps of $name: $truth" >&2
        peak=$(awk '{ print $5 + 0 }' <<<"$truth")

        if [[ $name != synthetic-* ]] && awk -v peak="$peak" -v least="$clear_peak" 'BEGIN { exit !(peak < least) }'; then
            ramps_left_out+=("$name ($peak)")
            rm -f "$ramps/$name"_up.* "$ramps/$name"_down.*
            continue
        fi

        ramps_kept+=("$name:${#microphone[@]}")
    done
}

# Whole RPMs from the truth: the tracking range and the bank's RPMs.
# usage: bank_ranges TRUTH_CSV -> LOWEST HIGHEST MIN_RPM MAX_RPM FROM TO STEP
bank_ranges() {
    awk -F, '
        FNR == 1 { next }
        NR == 2 || $2 < low { low = $2 }
        NR == 2 || $2 > high { high = $2 }
        END {
            from = int(1.1 * low + 0.5); to = int(0.9 * high + 0.5)
            printf "%d %d %d %d %d %d %d\n", int(low + 0.5), int(high + 0.5), int(0.8 * low + 0.5), int(1.25 * high + 0.5),
                from, to, int((to - from) / 7 + 0.5)
        }' "$1"
}

# Sets lowest and highest (the ramp's whole true RPMs), from, to and step
# (the bank's RPMs), ramp_track_args (bank's options for a four-cylinder
# tracked from 0.8 times the lowest truth to 1.25 times the highest) and
# ramp_bank_args (those, into 7 or 8 RPMs from 1.1 times the lowest to 0.9
# times the highest, named ramp).
# usage: ramp_bank_settings TRUTH_CSV
# shellcheck disable=SC2034 # set for the scripts that source this
ramp_bank_settings() {
    local min_rpm max_rpm
    read -r lowest highest min_rpm max_rpm from to step < <(bank_ranges "$1")
    ramp_track_args=(--cylinders 4 --min-rpm "$min_rpm" --max-rpm "$max_rpm")
    ramp_bank_args=("${ramp_track_args[@]}" --rpm-range "$from:$to:$step" --name ramp)
}

# usage: joined SEPARATOR WORD...
joined() {
    local separator=$1 text=$2
    shift 2
    for word in "$@"; do
        text+=$separator$word
    done
    printf '%s' "$text"
}
