#!/usr/bin/env bash
# Times Growlsmith on long recordings side by side with sox, in one run, and
# prints one table of ratios. Run by hand, not by the test suite:
#
#   make build && benchmarks/long-recordings.sh [BUILD_DIR]
#
# For a 10-minute and a 60-minute, 48 kHz stereo, 16-bit engine recording
# (firing rate wandering between about 100 and 200 Hz) it times, best of
# three, with peak memory from /usr/bin/time:
#   - sox decoding to float, and decoding and writing a float WAV;
#   - growlsmith-cli detect and render (flat);
#   - the app's own path, headless: LongRecordingCheck (load, Detect,
#     Generate, Save through the real screen);
#   - render's exports (16-bit WAV, FLAC, another rate, Ogg Vorbis), whose
#     peak memory should stay within 1.15 x the plain render's: every format
#     is written as the loop is rendered.
# Ratios: detect against sox's decode, render against sox's decode and
# write, peak memory against the decoded recording (32-bit float samples).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli=$build/growlsmith-cli
app_path=$build/tests/LongRecordingCheck
make_recording=$build/tests/MakeEngineRecording
runs=3

for tool in "$cli" "$app_path" "$make_recording"; do
    [ -x "$tool" ] || { echo "long-recordings.sh: $tool is missing; run make build first" >&2; exit 2; }
done
command -v sox >/dev/null || { echo "long-recordings.sh: sox is missing (scripts/setup.sh installs it)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best wall time and largest peak memory (MB) over the runs: "SECONDS MB".
measure() {
    local best="" peak=0
    for _ in $(seq "$runs"); do
        /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" \
            || { cat "$work/stderr" >&2; exit 1; }
        read -r seconds kilobytes <"$work/time"
        if [ -z "$best" ] || awk "BEGIN { exit !($seconds < $best) }"; then best=$seconds; fi
        if [ "$kilobytes" -gt "$peak" ]; then peak=$kilobytes; fi
    done
    echo "$best $((peak / 1024))"
}

ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }

printf '| recording | path | time | against sox | peak | against decoded |\n'
printf '|---|---|---|---|---|---|\n'

for minutes in 10 60; do
    input=$work/engine-$minutes.wav
    "$make_recording" "$input" $((minutes * 60))
    decoded_mb=$(awk "BEGIN { printf \"%d\", $minutes * 60 * 48000 * 2 * 4 / 1048576 }")

    read -r sox_decode _ < <(measure sox "$input" -t f32 /dev/null)
    read -r sox_write _ < <(measure sox "$input" -e floating-point -b 32 "$work/sox.wav")
    read -r detect detect_mb < <(measure "$cli" detect "$input")
    read -r render render_mb < <(measure "$cli" render "$input" "$work/loop.wav")
    read -r app app_mb < <(measure "$app_path" "$input" "$work/app.wav")

    exports=()
    for options in "--bits 16" "--format flac" "--rate 44100" "--format ogg"; do
        # shellcheck disable=SC2086 # the options are words on purpose
        read -r seconds mb < <(measure "$cli" render "$input" "$work/export" $options)
        exports+=("$options|$seconds|$mb")
    done

    name="$minutes min ($decoded_mb MB decoded)"
    printf '| %s | sox decode to float | %s s | 1.00 | | |\n' "$name" "$sox_decode"
    printf '| %s | sox decode + write float WAV | %s s | 1.00 | | |\n' "$name" "$sox_write"
    printf '| %s | growlsmith-cli detect | %s s | %s x decode | %s MB | %s x |\n' \
        "$name" "$detect" "$(ratio "$detect" "$sox_decode")" "$detect_mb" "$(ratio "$detect_mb" "$decoded_mb")"
    printf '| %s | growlsmith-cli render | %s s | %s x decode + write | %s MB | %s x |\n' \
        "$name" "$render" "$(ratio "$render" "$sox_write")" "$render_mb" "$(ratio "$render_mb" "$decoded_mb")"
    printf '| %s | app path (load, Detect, Generate, Save) | %s s | | %s MB | %s x |\n' \
        "$name" "$app" "$app_mb" "$(ratio "$app_mb" "$decoded_mb")"
    for row in "${exports[@]}"; do
        IFS='|' read -r options seconds mb <<<"$row"
        printf '| %s | growlsmith-cli render %s | %s s | | %s MB | %s x plain render |\n' \
            "$name" "$options" "$seconds" "$mb" "$(ratio "$mb" "$render_mb")"
    done
    rm -f "$input" "$work"/export.*
done
