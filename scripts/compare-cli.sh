#!/usr/bin/env bash
# Runs one fixed list of growlsmith-cli command lines with two builds and says,
# case by case, whether the user would see any difference: the exit code,
# stdout, stderr, and every file the run wrote (names and bytes). It is how a
# change that must not change the tool's behaviour is checked against the
# build from before it.
#
#   scripts/compare-cli.sh OLD_CLI NEW_CLI [WORK_DIR]
#
# Each case runs once per build, each time in a fresh empty folder at the same
# path, so that the messages and JSON that name files compare as they are. The
# inputs (recordings made by MakeEngineRecording and GrowlsmithMakeRamp,
# re-encoded by sox, damaged files, banks and RPM paths) are reached from it
# as in/.... The banks that preview reads are cut once by OLD_CLI, so both
# builds read the same bytes.
#
# What may differ, and nothing else:
#   - JSON (stdout of a --json case, and every *.bank.json written) may gain
#     keys named "click" (the seams' clicks) and "export" (a bank's export
#     settings), or those ADDED_KEYS names. They are cut out of the text of
#     both sides, with their values and one separating comma, and the rest
#     must be the same bytes; jq then says whether what is left still differs
#     in value or only in its spelling.
#   - batch's summary line ends "in N.N s", the time it took: the time is
#     replaced by T. With more than one job the inputs finish in any order, so
#     for a batch case without "--jobs 1" the progress lines lose their
#     "[done/total] " count and are sorted.
#
# Prints one line per case, PASS or DIFF with the exit code or the reason and
# the command, then a summary and the first lines of each difference. Exits 0
# when every case matches, 1 when any differs, 2 when it cannot run.
#
# Without WORK_DIR the work goes to a temporary folder, removed at the end.
# With it, WORK_DIR keeps the inputs and, in WORK_DIR/diffs/N, both sides of
# every case that differs; WORK_DIR must be missing, empty, or left by an
# earlier run of this script.
#
# The tools that make the inputs are taken from BUILD_DIR (default: build in
# this checkout; override each with MAKE_ENGINE_RECORDING and MAKE_RAMP):
#   cmake --build build --target MakeEngineRecording GrowlsmithMakeRamp
# The real engine recordings of Debian's torcs-data (benchmarks/torcs-engines.sh)
# are used when they are installed, cached in BUILD_DIR/seam-recordings, or can
# be fetched; without them those cases are left out, and the run says so.
#
# COMPARE_CLI_LIMIT=N runs only the first N cases, for trying this script.
# COMPARE_CLI_ONLY=FILE runs only the cases FILE lists, one a line, each as
# the report names it after "growlsmith-cli " (a listed case that does not
# exist is an error); the real engines are then made only if a case uses them.
#
# NEW_CLI may be a Windows build (a path ending in .exe): it then runs under
# Wine, in a prefix of the work folder's own (WINE_RUN, by default
# cmake/windows/wine-run.sh, starts it), and the paths it prints and writes
# are set aside: a Windows path of a file here (Z:\..., as Wine shows the
# Linux root) in its stdout, stderr or JSON is read as the Linux path it
# names before the two sides are compared.
set -euo pipefail
export LC_ALL=C
# sox's warnings about the damaged files it is shown are expected; -R seeds
# its dither alike in every run, so that each run has the same inputs.
export SOX_OPTS="-V1 -R"

usage() {
    echo "usage: $0 OLD_CLI NEW_CLI [WORK_DIR]" >&2
    exit 2
}

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    usage
fi

repo=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath -m "${BUILD_DIR:-$repo/build}")
make_recording=${MAKE_ENGINE_RECORDING:-$build_dir/tests/MakeEngineRecording}
make_ramp=${MAKE_RAMP:-$build_dir/GrowlsmithMakeRamp}
compare_audio=${COMPARE_AUDIO:-$build_dir/tests/CompareAudio}
invocation_timeout=120 # seconds; a case that hangs is a difference, not a stuck run
marker=.compare-cli

for tool in "$1" "$2" "$make_recording"; do
    [ -x "$tool" ] || { echo "compare-cli: $tool is missing or not executable" >&2; exit 2; }
done
for command in jq sox soxi perl cmp timeout truncate; do
    command -v "$command" >/dev/null || { echo "compare-cli: $command is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done
old_cli=$(realpath "$1")
new_cli=$(realpath "$2")
# A build that is relinked while the cases run makes their results meaningless.
builds_as_given=$(cksum "$old_cli" "$new_cli")

if [ $# -eq 3 ]; then
    work=$3
    if [ -e "$work" ] && [ -n "$(ls -A "$work")" ] && [ ! -e "$work/$marker" ]; then
        echo "compare-cli: $work is neither empty nor left by compare-cli; give another WORK_DIR" >&2
        exit 2
    fi
    mkdir -p "$work"
    work=$(realpath "$work")
    find "$work" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
    keep_work=yes
else
    work=$(mktemp -d)
    keep_work=no
fi
touch "$work/$marker"
in=$work/in
mkdir "$in"

new_is_windows=no
old_runner=()
new_runner=()
if [[ $new_cli == *.exe ]]; then
    new_is_windows=yes
    # Wine reads the arguments in the locale's encoding.
    new_runner=(env LC_ALL=C.UTF-8 "$(realpath "${WINE_RUN:-$repo/cmake/windows/wine-run.sh}")" "$work/wine")
    for command in wine wineserver identify compare; do
        command -v "$command" >/dev/null || { echo "compare-cli: $command is missing (scripts/setup.sh installs it)" >&2; exit 2; }
    done
    [ -x "$compare_audio" ] || { echo "compare-cli: $compare_audio is missing: cmake --build build --target CompareAudio" >&2; exit 2; }
fi

cleanup() {
    if [ "$new_is_windows" = yes ]; then
        WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true
    fi
    if [ "$keep_work" = no ]; then
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ------------------------------------------------------------------ bytes
# Damaged files are written byte by byte, as the tests' fixtures are.
u8() {
    local escaped
    printf -v escaped '\\x%02x' "$1"
    printf '%b' "$escaped"
}
le16() { u8 $(($1 & 255)); u8 $((($1 >> 8) & 255)); }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
be16() { u8 $((($1 >> 8) & 255)); u8 $(($1 & 255)); }
be32() { be16 $((($1 >> 16) & 65535)); be16 $(($1 & 65535)); }
repeat_byte() { head -c "$2" /dev/zero | tr '\0' "\\$(printf %03o "$1")"; }
rate_8000_as_80_bit_float() { printf '\x40\x0b\xfa\x00\x00\x00\x00\x00\x00\x00'; }

# A RIFF (or, for aiff, FORM) container round the body file.
write_container() {
    local file=$1 aiff=$2 body=$3 size
    size=$(stat -c %s "$body")
    if [ "$aiff" = yes ]; then
        { printf FORM; be32 "$size"; cat "$body"; } >"$file"
    else
        { printf RIFF; le32 "$size"; cat "$body"; } >"$file"
    fi
    rm "$body"
}

# An 8-bit mono WAV at RATE whose header claims DATA_BYTES of samples.
write_wav_header() {
    local file=$1 rate=$2 data=$3 riff=$((36 + $3))
    [ $riff -gt 4294967295 ] && riff=4294967295
    { printf RIFF; le32 $riff; printf 'WAVEfmt '; le32 16; le16 1; le16 1; le32 "$rate"; le32 "$rate"
      le16 1; le16 8; printf data; le32 "$data"; u8 128; } >"$file"
}

# A chunk length: big-endian in AIFF (yes), little-endian in RIFF.
chunk_length() { if [ "$1" = yes ]; then be32 "$2"; else le32 "$2"; fi; }

# A small valid 8-bit mono WAV or AIFF with one chunk before its samples that
# claims CLAIMED bytes while holding BYTES of 0x7f.
write_file_with_chunk() {
    local file=$1 aiff=$2 id=$3 claimed=$4 bytes=$5
    {
        if [ "$aiff" = yes ]; then
            printf AIFFCOMM; chunk_length "$aiff" 18; be16 1; be32 4; be16 8; rate_8000_as_80_bit_float
        else
            printf 'WAVEfmt '; chunk_length "$aiff" 16; le16 1; le16 1; le32 8000; le32 8000; le16 1; le16 8
        fi
        printf '%s' "$id"; chunk_length "$aiff" "$claimed"; repeat_byte 127 "$bytes"
        if [ "$aiff" = yes ]; then printf SSND; chunk_length "$aiff" 12; repeat_byte 0 8; else printf data; chunk_length "$aiff" 4; fi
        repeat_byte 64 4
    } >"$file.body"
    write_container "$file" "$aiff" "$file.body"
}

# A WAV whose fmt chunk is what the function FORMAT prints, with 64 bytes of data.
write_wav_with_format() {
    local file=$1 format=$2
    "$format" >"$file.fmt"
    { printf 'WAVEfmt '; le32 "$(stat -c %s "$file.fmt")"; cat "$file.fmt"; printf data; le32 64; repeat_byte 85 64; } >"$file.body"
    rm "$file.fmt"
    write_container "$file" no "$file.body"
}

mpeg_format() { le16 85; le16 2; le32 44100; le32 16000; le16 1; le16 0; le16 0; }
ac3_format() {
    le16 65534; le16 1; le32 8000; le32 8000; le16 1; le16 8; le16 22; le16 8; le32 4
    printf '\x92\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71'
}
four_bit_format() { le16 1; le16 1; le32 8000; le32 16000; le16 2; le16 4; }
no_channels_format() { le16 1; le16 0; le32 8000; le32 8000; le16 1; le16 8; }
no_rate_format() { le16 1; le16 1; le32 0; le32 0; le16 1; le16 8; }

# An AIFF-C file, mono 8-bit at 8000 Hz, compressed with TYPE.
write_aiff_c() {
    local file=$1 type=$2
    { printf AIFCFVER; be32 4; be32 2726318400; printf COMM; be32 24; be16 1; be32 64; be16 8
      rate_8000_as_80_bit_float; printf '%s' "$type"; be16 0; printf SSND; be32 72; repeat_byte 0 8; repeat_byte 85 64; } >"$file.body"
    write_container "$file" yes "$file.body"
}

# A CAF file whose description chunk names FORMAT_ID.
write_caf() {
    local file=$1 id=$2
    { printf caff; be16 1; be16 0; printf desc; be32 0; be32 32; printf '\x40\xe5\x88\x80\x00\x00\x00\x00'; printf '%s' "$id"
      be32 0; be32 0; be32 1024; be32 2; be32 0; printf data; be32 0; be32 68; be32 0; repeat_byte 85 64; } >"$file"
}

# 4800 frames of a 50 Hz sine, 16-bit mono at 48 kHz, as raw bytes.
sine_frames() { sox -n -t raw -e signed-integer -b 16 "$1" -c 1 -r 48000 - synth 4800s sine 50 vol 0.5; }

# A 16-bit mono WAV at 48 kHz with two markers, their labels and a note, as
# JUCE's writer stores them.
write_marked_wav() {
    local file=$1
    sine_frames -L >"$file.data"
    {
        printf 'WAVEfmt '; le32 16; le16 1; le16 1; le32 48000; le32 96000; le16 2; le16 16
        printf 'cue '; le32 52; le32 2
        le32 10; le32 0; printf data; le32 0; le32 0; le32 0
        le32 11; le32 100; printf data; le32 0; le32 0; le32 100
        printf LIST; le32 70; printf adtl
        printf labl; le32 12; le32 10; printf 'cycle 0\0'
        printf labl; le32 12; le32 11; printf 'cycle 1\0'
        printf note; le32 18; le32 10; printf 'engine take 3\0'
        printf data; le32 9600; cat "$file.data"
    } >"$file.body"
    rm "$file.data"
    write_container "$file" no "$file.body"
}

# The same in AIFF, its two markers named.
write_marked_aiff() {
    local file=$1
    sine_frames -B >"$file.data"
    {
        printf AIFFCOMM; be32 18; be16 1; be32 4800; be16 16; printf '\x40\x0e\xbb\x80\x00\x00\x00\x00\x00\x00'
        printf MARK; be32 30; be16 2
        be16 1; be32 0; u8 7; printf 'cycle 0'
        be16 2; be32 100; u8 7; printf 'cycle 1'
        printf COMT; be32 24; be16 1; be32 0; be16 0; be16 13; printf 'engine take 3\0'
        printf SSND; be32 9608; be32 0; be32 0; cat "$file.data"
    } >"$file.body"
    rm "$file.data"
    write_container "$file" yes "$file.body"
}

# The empty PCM WAV: a header and no frames.
write_empty_wav() {
    { printf RIFF; le32 36; printf 'WAVEfmt '; le32 16; le16 1; le16 1; le32 48000; le32 96000; le16 2; le16 16; printf data; le32 0; } >"$1"
}

# ------------------------------------------------------------------ inputs
sine() { # FILE SECONDS HZ AMPLITUDE CHANNELS [RATE]: a float WAV of a sine
    sox -n -r "${6:-48000}" -c "$5" -e floating-point -b 32 "$1" synth "$2" sine "$3" vol "$4"
}

make_recordings() {
    "$make_recording" "$in/steady.wav" 3 >/dev/null
    "$make_recording" "$in/mono.wav" 3 1 >/dev/null
    "$make_recording" "$in/long.wav" 12 >/dev/null
    sine "$in/sine.wav" 1 50 0.9 2
    sine "$in/longer.wav" 4 50 0.9 2
    sine "$in/engine.wav" 1 100 0.8 2
    sine "$in/nine.wav" 1 50 0.9 9
    sine "$in/three.wav" 1 50 0.9 3
    echo "the loop from last week" >"$in/kept.txt"
    # A name beyond ASCII, with a space: Windows hands such a name to a
    # program in UTF-16, and to C libraries in a code page that cannot spell it.
    cp "$in/steady.wav" "$in/Ölmotor ä.wav"

    mkdir "$in/enc"
    sox "$in/steady.wav" -b 24 "$in/enc/s24.wav"
    sox "$in/steady.wav" -e floating-point -b 32 "$in/enc/f32.wav"
    sox "$in/steady.wav" -b 8 -e unsigned-integer "$in/enc/u8.wav"
    sox "$in/steady.wav" "$in/enc/steady.flac"
    sox "$in/steady.wav" -C 5 "$in/enc/steady.ogg"
    sox "$in/steady.wav" "$in/enc/steady.aiff"
    sox "$in/steady.wav" "$in/enc/steady.caf"
    sox "$in/steady.wav" -r 44100 "$in/enc/r44k.wav"
    sox "$in/steady.wav" -e floating-point -b 64 "$in/enc/f64.wav"
    sox "$in/steady.wav" "$in/enc/steady.w64"
    sox "$in/mono.wav" -b 24 "$in/enc/mono24.flac"
    write_file_with_chunk "$in/enc/cue.wav" no "cue " 28 28
    write_file_with_chunk "$in/enc/inst.aiff" yes INST 28 28
    write_marked_wav "$in/enc/marked.wav"
    write_marked_aiff "$in/enc/marked.aiff"
}

make_damaged_files() {
    local d=$in/bad
    mkdir "$d" "$d/recordings.wav"
    echo -n "RIFF but not really" >"$d/garbage.wav"
    write_empty_wav "$d/empty.wav"
    write_wav_header "$d/huge.wav" 8000 4294967280
    write_wav_header "$d/overclaiming.wav" 8000 100000000
    write_file_with_chunk "$d/cue.wav" no "cue " 268435456 28
    write_file_with_chunk "$d/inst.aiff" yes INST 4294967280 20
    write_file_with_chunk "$d/comments.aiff" yes COMT 28 28
    write_wav_with_format "$d/mpeg.wav" mpeg_format
    write_wav_with_format "$d/ac3.wav" ac3_format
    write_wav_with_format "$d/four-bit.wav" four_bit_format
    write_wav_with_format "$d/no-channels.wav" no_channels_format
    write_wav_with_format "$d/no-rate.wav" no_rate_format
    write_aiff_c "$d/qdesign.aifc" QDM2
    write_caf "$d/aac.caf" "aac "
    sox -n -r 8000 -c 1 -e ima-adpcm "$d/cut.wav" synth 1 sine 60 sine 120 sine 180
    truncate -s $(($(stat -c %s "$d/cut.wav") / 2)) "$d/cut.wav"
    echo "Engine takes from Tuesday: 3 idle, 2 revs, one with wind." >"$d/notes.mp3"
    { printf '\xff\xfb\x90\x64'; repeat_byte 0 2996; } >"$d/hollow.bin"
    write_file_with_chunk "$d/overlong.aiff" yes NAME 4 4
    be32 3841990510 | dd of="$d/overlong.aiff" bs=1 seek=4 conv=notrunc status=none
    head -c 44 "$in/steady.wav" >"$d/header-only.wav"
    head -c 100000 "$in/steady.wav" >"$d/half.wav"
    head -c 3000 "$in/enc/steady.flac" >"$d/cut.flac"
    head -c 3000 "$in/enc/steady.ogg" >"$d/cut.ogg"

    # The inputs the fuzzer once broke something with, under the names of
    # the containers they are.
    local kept
    for kept in "$repo"/tests/fuzz/regressions/*; do
        [ -f "$kept" ] || continue
        local name extension
        name=$(basename "$kept")
        extension=${name%%-*}
        cp "$kept" "$d/fuzz-$name.$extension"
    done
}

make_batch_inputs() {
    mkdir -p "$in/recordings/good/deeper" "$in/takes" "$in/take1" "$in/take2" "$in/empty" "$in/nine"
    sine "$in/recordings/good/a.wav" 1 100 0.8 2
    sine "$in/recordings/good/deeper/b.wav" 1 80 0.8 2
    echo -n "RIFF but cut off" >"$in/recordings/cut.wav"
    echo "takes 3 and 4 are the good ones" >"$in/recordings/notes.wav"
    echo "not a recording" >"$in/recordings/readme.txt"

    sine "$in/takes/a.wav" 1 100 0.8 2
    sox "$in/takes/a.wav" -b 24 "$in/takes/b.flac"
    sox "$in/takes/a.wav" -e floating-point "$in/takes/c.caf"
    sox "$in/takes/a.wav" -t raw -b 16 -e signed-integer "$in/takes/d.raw"
    echo "take 2 is the good one" >"$in/takes/notes.txt"

    sine "$in/take1/engine.wav" 1 100 0.8 2
    sine "$in/take2/engine.wav" 1 100 0.8 2
    echo "nothing recorded yet" >"$in/empty/notes.txt"
    cp "$in/nine.wav" "$in/nine/nine.wav"
    cp "$in/sine.wav" "$in/nine/sine.wav"
}

make_ramps() {
    # Up from 1000 to 7000 rpm in 12 s, held 3 s, down in 10 s: a stereo
    # four-cylinder; and one coasting down from 6000 to 1500 rpm.
    "$make_recording" --sweep "$in/ramp.wav" 1000 7000 12 3 10 4 2 >/dev/null
    "$make_recording" --sweep "$in/coast.wav" 1500 6000 0 0.5 8 4 2 >/dev/null
    sox "$in/coast.wav" -r 44100 "$in/coast44k.wav"
    sox "$in/ramp.wav" "$in/ramp9.wav" remix 1 2 1 2 1 2 1 2 1
    sox "$in/ramp.wav" "$in/ramp-mono.wav" remix 1
    # No engine: silence, noise, half a second, and an engine held at 2000 rpm.
    sox -n -r 48000 -c 2 -e floating-point -b 32 "$in/silence.wav" trim 0 10
    sox -n -r 48000 -c 2 -e floating-point -b 32 "$in/noise.wav" synth 10 whitenoise vol 0.5
    sox "$in/ramp.wav" "$in/blip.wav" trim 6 0.5
    "$make_recording" --sweep "$in/held.wav" 2000 2000 0 4 0 4 2 >/dev/null
    # Two V8 ramps for batch --bank.
    mkdir "$in/ramps"
    "$make_recording" --sweep "$in/ramps/first.wav" 800 7200 14 1 14 8 >/dev/null
    "$make_recording" --sweep "$in/ramps/second.wav" 800 7200 14 1 14 8 2 >/dev/null
}

# The banks preview plays, cut by OLD_CLI: a mono ramp's seven loops, and a
# matched pair with an off-load recording 10 dB quieter.
make_banks() {
    "$make_recording" --sweep "$in/pramp.wav" 800 7200 20 2 20 4 1 >/dev/null
    "$make_recording" --sweep "$in/pcoast-loud.wav" 1500 4500 0 0.5 6 4 1 >/dev/null
    sox "$in/pcoast-loud.wav" "$in/pcoast.wav" vol -10dB
    mkdir "$in/banks"
    "$old_cli" bank "$in/pramp.wav" --cylinders 4 --rpm-range 1000:7000:1000 --output-dir "$in/banks/v4" --name v4 >/dev/null
    "$old_cli" bank "$in/pramp.wav" --off "$in/pcoast.wav" --cylinders 4 --rpm 2000,3000,4000 --output-dir "$in/banks/pair" --name p >/dev/null
    spoil_banks
}

spoilt() { # NAME: a copy of the v4 bank to spoil; prints its folder
    cp -r "$in/banks/v4" "$in/banks/$1"
    echo "$in/banks/$1"
}

edit_json() { # FILE JQ_FILTER [JQ_ARGS...]
    local file=$1 filter=$2
    shift 2
    jq "$@" "$filter" "$file" >"$file.new"
    mv "$file.new" "$file"
}

spoil_banks() {
    local b
    b=$(spoilt text); echo "not json" >"$b/v4.bank.json"
    b=$(spoilt format); echo '{"loops": []}' >"$b/v4.bank.json"
    b=$(spoilt noloops); echo '{"bankFormat": 1, "loops": []}' >"$b/v4.bank.json"
    b=$(spoilt noengine); edit_json "$b/v4.bank.json" '.settings = {}'
    b=$(spoilt notobject); edit_json "$b/v4.bank.json" '.loops[2] = 3'
    b=$(spoilt nofile); edit_json "$b/v4.bank.json" 'del(.loops[2].file)'
    b=$(spoilt missing); rm "$b/v4_3000rpm.wav"
    b=$(spoilt length); sine "$b/v4_3000rpm.wav" "1000s" 100 1 1
    b=$(spoilt escape); sed -i 's#"v4_3000rpm.wav"#"../v4_3000rpm.wav"#' "$b/v4.bank.json"
    b=$(spoilt channels); sox "$b/v4_3000rpm.wav" -e floating-point -b 32 "$b/stereo.wav" channels 2; mv "$b/stereo.wav" "$b/v4_3000rpm.wav"

    # The 5000 rpm loop's cycles in the 4000 rpm loop's place, file and entry.
    local frames
    b=$(spoilt tracking)
    cp "$b/v4_5000rpm.wav" "$b/v4_4000rpm.wav"
    frames=$(soxi -s "$b/v4_5000rpm.wav" 2>/dev/null)
    # shellcheck disable=SC2016 # jq's variables
    edit_json "$b/v4.bank.json" '(.loops[] | select(.rpm == 4000)) |= (.numSamples = $n | .cycles = ($n / 288 | floor))' --argjson n "$frames"

    # The 4000 rpm loop 6 dB quieter.
    b=$(spoilt level)
    sox "$b/v4_4000rpm.wav" -e floating-point -b 32 "$b/quiet.wav" vol -6dB
    mv "$b/quiet.wav" "$b/v4_4000rpm.wav"

    # A stretch of the ramp slowed to 1 / 1.3 of its speed, at 4000 rpm.
    b=$(spoilt timbre)
    sox "$in/pramp.wav" "$in/pramp-slow.wav" speed 0.76923077
    "$old_cli" bank "$in/pramp-slow.wav" --cylinders 4 --rpm 4000 --output-dir "$in/banks/slow" --name v4 >/dev/null
    cp "$in/banks/slow/v4_4000rpm.wav" "$b/v4_4000rpm.wav"
    # shellcheck disable=SC2016 # jq's variables
    edit_json "$b/v4.bank.json" '(.loops[] | select(.rpm == 4000)) = $slow[0].loops[0]' --slurpfile slow "$in/banks/slow/v4.bank.json"

    # A click at the 4000 rpm loop's wrap: its last three frames (mono float,
    # the data chunk last) set to 0.5.
    b=$(spoilt clicks)
    local loop=$b/v4_4000rpm.wav
    printf '\x00\x00\x00\x3f\x00\x00\x00\x3f\x00\x00\x00\x3f' \
        | dd of="$loop" bs=1 seek=$(($(stat -c %s "$loop") - 12)) conv=notrunc status=none
}

make_paths() {
    mkdir "$in/paths"
    local p=$in/paths
    printf 'time,rpm\n0,1200\n1,1200\n1.2,3500\n1.6,1300\n2.4,1300\n2.6,4000\n3.0,1200\n4,1200\n7,6000\n7.3,6000\n8,2500\n9,1200\n' >"$p/blips.csv"
    printf 'time,rpm,load\n0,3000,1\n2,3000,1\n3,3000,0\n5,3000,0\n' >"$p/lift.csv"
    printf '0,2000\n3,4000\n' >"$p/plain.csv"
    printf '0,800\n2,3000\n' >"$p/outside.csv"
    printf '0,1000\n1,fast\n' >"$p/garbled.csv"
    printf '0,2000\n2,3000\n1,3000\n' >"$p/backwards.csv"
    printf '0,2000\n1,0\n' >"$p/stalled.csv"
    printf '0,2000,1\n2,2000,1.5\n' >"$p/overloaded.csv"
    printf 'time,rpm\n0,2000\n' >"$p/single.csv"
    printf '0,2000\n0.5,2000\n' >"$p/short.csv"
    printf '0,2000,1,5\n2,3000,1,5\n' >"$p/four-columns.csv"
    printf '\n0,2000\r\n\n3,3000\r\n' >"$p/blank-lines.csv"
}

# The real engines, when they can be had: four of them, and ramps of one
# and of a synthetic engine made as the tracking benchmark makes them.
torcs_available=no
make_benchmark_recordings() {
    local listed
    # shellcheck disable=SC2016 # the inner shell's arguments
    listed=$(timeout 300 bash -c 'source "$1/benchmarks/torcs-engines.sh"
                                  find_torcs_recordings compare-cli.sh "$2" "leaving the real engines out"
                                  printf "%s\n" "${torcs_recordings[@]}"' _ "$repo" "$build_dir" || true)
    mkdir "$in/torcs" "$in/bench"
    local engine
    for engine in 944 f360 lotus renault-v10; do
        local file
        file=$(grep "/$engine.wav$" <<<"$listed" || true)
        [ -n "$file" ] && cp "$file" "$in/torcs/"
    done
    if [ "$(find "$in/torcs" -name '*.wav' | wc -l)" -eq 4 ]; then
        torcs_available=yes
    else
        echo "compare-cli: the torcs-data engines are not available; their cases are left out" >&2
    fi

    if [ ! -x "$make_ramp" ]; then
        echo "compare-cli: $make_ramp is missing; the cases of its ramps are left out" >&2
        return
    fi
    "$make_ramp" --synthetic 2 "$in/bench/synthetic" --second-mic >/dev/null
    if [ $torcs_available = yes ]; then
        "$make_ramp" "$in/torcs/f360.wav" "$in/bench/f360" >/dev/null
    fi
    # A real engine whose cycles along its ramp are too unlike each other at
    # some RPMs to make loops of.
    local alpha
    alpha=$(grep "/alpha-romeo.wav$" <<<"$listed" || true)
    if [ -n "$alpha" ]; then
        "$make_ramp" "$alpha" "$in/bench/alpha" >/dev/null
    fi
}

# ------------------------------------------------------------------ the cases
case_args=()
case_setups=()

# t ARGS...: growlsmith-cli ARGS in a fresh folder.
t() {
    if [ $# -eq 0 ]; then
        case_args+=("")
    else
        case_args+=("$(printf '%q ' "$@")")
    fi
    case_setups+=("")
}

# w SETUP ARGS...: the same after the shell command SETUP ran in the folder.
w() {
    local setup=$1
    shift
    t "$@"
    case_setups[${#case_setups[@]} - 1]=$setup
}

define_cases() {
    # --- the root: help, version, and what is no command
    t
    t --help
    t -h
    t --version
    t --version --help
    t help
    t frobnicate
    t frobnicate --help
    t --frobnicate
    t --json
    t Detect in/steady.wav
    for command in detect render batch bank preview; do
        t "$command" --help
    done
    t render -h
    t detect --threshold 6 --help
    t bank in/ramp.wav --rpm fast -h
    t preview --loop-points --help

    # --- detect: text and JSON, the engine, every slider
    t detect in/steady.wav
    t detect in/steady.wav --json
    t detect --json in/steady.wav
    t detect in/sine.wav
    t detect in/sine.wav --json --spectrum=0
    t detect in/sine.wav --max-freq 199.96
    t detect in/sine.wav --max-offset 0.4
    t detect in/engine.wav --cylinders 4
    t detect in/engine.wav --cylinders 4 --strokes 2 --json
    t detect in/engine.wav --cylinders 4 --strokes 4
    t detect in/engine.wav --cylinders 1 --json
    t detect in/engine.wav --cylinders 16
    t detect in/engine.wav --cylinders=8
    t detect in/silence.wav --cylinders 4
    t detect in/silence.wav --cylinders 4 --json
    t detect in/steady.wav --detection default
    t detect in/steady.wav --detection filter
    t detect in/steady.wav --detection filter --filter-freq 40 --json
    t detect in/steady.wav --filter-freq 2
    t detect in/steady.wav --threshold -60
    t detect in/steady.wav --threshold 0
    t detect in/steady.wav --threshold -24.4
    t detect in/steady.wav --threshold -30 --threshold -10
    t detect in/steady.wav --max-freq 2
    t detect in/steady.wav --max-freq 120
    t detect in/steady.wav --max-offset 0
    t detect in/steady.wav --max-offset 1000
    t detect in/steady.wav --max-offset 12 --json
    t detect in/steady.wav --spectrum 0
    t detect in/steady.wav --spectrum 100
    t detect in/steady.wav --spectrum 35.5
    t detect in/mono.wav --json
    t detect in/long.wav --cylinders 6
    for input in s24.wav f32.wav u8.wav steady.flac steady.ogg steady.aiff steady.caf r44k.wav f64.wav steady.w64 mono24.flac; do
        t detect "in/enc/$input" --json
    done
    t detect in/enc/cue.wav --json
    t detect in/enc/inst.aiff --json
    t detect in/enc/marked.wav --json
    t detect in/enc/marked.aiff --json
    t render in/enc/marked.wav out.wav --loop-points --bits 16 --json
    t detect in/nine.wav
    t detect "in/Ölmotor ä.wav"
    t render "in/Ölmotor ä.wav" "Ölmotor ä loop.flac" --loop-points --json
    t batch in/Ölmotor\ ä.wav --output-dir "Ölmotor ä" --format ogg --jobs 1
    t detect in/ramp.wav --cylinders 4

    # --- detect: usage errors
    t detect
    t detect in/steady.wav in/steady.wav
    t detect in/steady.wav -5
    t detect in/steady.wav --loudness 3
    t detect in/steady.wav --loudness=3
    t detect in/steady.wav -x
    t detect in/steady.wav --mode flat
    t detect in/steady.wav --loop-points
    t detect in/steady.wav --output-dir out
    t detect in/steady.wav --rpm 3000 --cylinders 4
    t detect in/steady.wav --json=maybe
    t detect in/steady.wav --threshold
    t detect in/steady.wav --threshold --json
    t detect in/steady.wav --threshold=
    t detect in/steady.wav --threshold loud
    t detect in/steady.wav --threshold -6dB
    t detect in/steady.wav --threshold 6
    t detect in/steady.wav --threshold -61
    t detect in/steady.wav --threshold inf
    t detect in/steady.wav --max-freq 1.9
    t detect in/steady.wav --max-freq 201
    t detect in/steady.wav --max-freq fast
    t detect in/steady.wav --filter-freq 1
    t detect in/steady.wav --filter-freq 201
    t detect in/steady.wav --filter-freq low
    t detect in/steady.wav --max-offset -1
    t detect in/steady.wav --max-offset 1001
    t detect in/steady.wav --max-offset some
    t detect in/steady.wav --spectrum nan
    t detect in/steady.wav --spectrum 101
    t detect in/steady.wav --spectrum -0.5
    t detect in/steady.wav --detection smart
    t detect in/steady.wav --detection
    t detect in/steady.wav --cylinders 0
    t detect in/steady.wav --cylinders 17
    t detect in/steady.wav --cylinders 2.5
    t detect in/steady.wav --cylinders four
    t detect in/steady.wav --cylinders 4 --strokes 3
    t detect in/steady.wav --cylinders 4 --strokes two
    t detect in/steady.wav --strokes 2
    t detect in/steady.wav --cylinders 17 --strokes 3

    # --- detect: input errors
    t detect in/missing.wav
    t detect in/bad/recordings.wav
    for input in garbage.wav mpeg.wav ac3.wav qdesign.aifc aac.caf cut.wav notes.mp3 hollow.bin four-bit.wav overlong.aiff \
        overclaiming.wav cue.wav inst.aiff comments.aiff no-channels.wav no-rate.wav header-only.wav half.wav cut.flac cut.ogg; do
        t detect "in/bad/$input"
    done
    t detect in/bad/huge.wav --json
    t detect in/bad/empty.wav --json
    t detect in/bad/empty.wav --cylinders 4
    for kept in "$repo"/tests/fuzz/regressions/*; do
        [ -f "$kept" ] || continue
        local name
        name=$(basename "$kept")
        t detect "in/bad/fuzz-$name.${name%%-*}" --json
    done

    # --- render: Flat and Random Regions
    t render in/steady.wav out.wav
    t render in/steady.wav out.wav --json
    t render in/longer.wav cli
    t render in/longer.wav json.wav --json
    t render in/steady.wav out
    t render in/steady.wav sub/dir/out.wav
    t render in/mono.wav out.wav --json
    t render in/long.wav out.wav --json
    t render in/sine.wav a.wav --mode random --reg-length 500 --reg-left 3 --reg-right 20 --reg-count 40 --seed 17 --json
    t render in/steady.wav out.wav --mode random --seed 1
    t render in/steady.wav out.wav --mode random --seed 0 --json
    t render in/steady.wav out.wav --mode random --seed 4294967295 --reg-count 200
    t render in/steady.wav out.wav --mode random --seed 9 --reg-count 1 --json
    t render in/steady.wav out.wav --mode random --seed 9 --reg-left 2.4 --reg-right 30.6
    t render in/steady.wav out.wav --mode random --seed 3 --reg-count 12.5 --json
    t render in/steady.wav out.wav --mode flat --json
    t render in/steady.wav out.wav --mode=random --seed=5 --reg-length=300
    t render in/steady.wav out.wav --reg-length 0
    t render in/steady.wav out.wav --reg-length 480 --json
    t render in/steady.wav out.wav --reg-length 5000
    t render in/steady.wav out.wav --reg-length 123.6
    t render in/engine.wav set.flac --reg-length 240,480
    t render in/engine.wav single0.wav --reg-length 480 --bits 16
    t render in/engine.wav single1.wav --reg-length 960 --bits 16
    t render in/engine.wav set --reg-length 240,480,960 --json
    t render in/engine.wav set.wav --reg-length 240 --reg-length 480
    t render in/engine.wav idle --rpm 3000,1500 --cylinders 4 --bits 16 --json
    t render in/engine.wav idle.ogg --rpm 3000 --cylinders 4
    t render in/engine.wav idle --rpm 3000 --rpm 1500 --cylinders 4
    t render in/engine.wav idle --rpm 1500 --cylinders 4 --strokes 2 --json
    t render in/engine.wav idle --rpm 2999.5 --cylinders 4 --json
    t render in/engine.wav tiny.wav --rpm 1000000 --cylinders 4 --rate 8000 --json
    t render in/engine.wav tiny.wav --reg-length 1 --rate 8000 --normalize -1
    t render in/engine.wav tiny.wav --mode random --seed 1 --reg-count 1 --reg-length 1 --rate 8000 --normalize -3 --json
    t render in/steady.wav out.wav --detection filter --filter-freq 60 --json
    t render in/steady.wav out.wav --threshold -40 --max-freq 150 --max-offset 20 --spectrum 60 --json
    t render in/steady.wav out.wav --cylinders 4 --json
    t render in/steady.wav out.wav --cylinders 4 --strokes 2
    for input in s24.wav f32.wav u8.wav steady.flac steady.ogg steady.aiff steady.caf r44k.wav mono24.flac; do
        t render "in/enc/$input" out.wav --json
    done

    # --- render: every export option
    t render in/sine.wav a.wav --bits 16 --json
    t render in/sine.wav b.wav --bits 24 --rate 44100 --json
    t render in/sine.wav c.wav --bits 32 --channels 1 --json
    t render in/sine.wav d.FLAC --json
    t render in/sine.wav e --format flac --bits 16 --rate 22050 --json
    t render in/sine.wav f.ogg --quality 3 --json
    t render in/sine.wav g --format ogg --channels 1 --rate 32000 --json
    t render in/sine.wav loop.wav --bits 16 --rate 44100 --loop-points
    t render in/sine.wav loop.flac --loop-points
    t render in/sine.wav loop.ogg --loop-points --json
    t render in/sine.wav plain.wav --bits 24
    t render in/sine.wav level16.wav --bits 16 --normalize -1 --rate 44100
    t render in/sine.wav level24.wav --bits 24 --normalize -12.5 --rate 44100
    t render in/sine.wav level32.wav --bits 32 --normalize -0.3 --rate 44100 --json
    t render in/steady.wav out.wav --normalize 0
    t render in/steady.wav out.wav --normalize -60 --bits 16
    t render in/steady.wav out.wav --bits 16 --dither none
    t render in/steady.wav out.wav --bits 16 --dither tpdf
    t render in/steady.wav out.wav --bits 24 --dither none --json
    t render in/steady.wav out.flac --bits 16 --dither none
    t render in/steady.wav out.flac --dither tpdf
    t render in/steady.wav out.ogg --quality 0
    t render in/steady.wav out.ogg --quality 10 --json
    t render in/steady.wav out.ogg
    t render in/steady.wav out --format wav
    t render in/steady.wav out.flac --format wav
    t render in/steady.wav out.wav --format ogg --json
    t render in/steady.wav out.mp3
    t render in/steady.wav out.wav --rate 8000
    t render in/steady.wav out.wav --rate 192000 --json
    t render in/steady.wav out.wav --rate 48000 --json
    t render in/steady.wav out.wav --rate 96000 --bits 24
    t render in/enc/r44k.wav out.wav --rate 48000 --json
    t render in/steady.wav out.wav --channels 2
    t render in/steady.wav out.wav --channels 1 --bits 16
    t render in/mono.wav out.wav --channels 2 --json
    t render in/mono.wav out.wav --channels 1
    t render in/nine.wav out.wav --channels 1 --json
    t render in/nine.wav out.wav
    t render in/steady.wav out.flac --rate 44100 --channels 1 --normalize -3 --loop-points --json
    t render in/steady.wav out.ogg --rate 22050 --channels 1 --normalize -6 --quality 2 --loop-points
    t render in/steady.wav out.wav --mode random --seed 21 --bits 16 --rate 44100 --loop-points --json
    t render in/engine.wav idle.flac --rpm 3000,1500 --cylinders 4 --bits 16 --rate 44100 --loop-points --json

    # --- render: usage errors
    t render
    t render in/steady.wav
    t render in/steady.wav out.wav extra.wav
    t render in/steady.wav out.wav --bank
    t render in/steady.wav out.wav --output-dir out
    t render in/steady.wav out.wav --jobs 2
    t render in/steady.wav out.wav --mode shuffle
    t render in/steady.wav out.wav --mode
    t render in/steady.wav out.wav --reg-length 5001
    t render in/steady.wav out.wav --reg-length -1
    t render in/steady.wav out.wav --reg-length long
    t render in/steady.wav out.wav --reg-length 480,fast
    t render in/steady.wav out.wav --reg-length 480,
    t render in/steady.wav out.wav --reg-count -1
    t render in/steady.wav out.wav --mode random --reg-count 201
    t render in/steady.wav out.wav --mode random --reg-count many
    t render in/steady.wav out.wav --seed -1
    t render in/steady.wav out.wav --mode random --seed -1
    t render in/steady.wav out.wav --mode random --seed 4294967296
    t render in/steady.wav out.wav --mode random --seed 1.5
    t render in/steady.wav out.wav --mode random --seed soon
    t render in/steady.wav out.wav --reg-left abc
    t render in/steady.wav out.wav --mode random --reg-right abc
    t render in/steady.wav out.wav --mode random --reg-left -1
    t render in/steady.wav out.wav --mode random --reg-right -3
    t render in/steady.wav out.wav --reg-left 3
    t render in/steady.wav out.wav --mode flat --reg-right 20
    t render in/steady.wav out.wav --reg-count 40
    t render in/steady.wav out.wav --seed 7
    t render in/steady.wav out.wav --format mp3
    t render in/steady.wav out.wav --format WAV
    t render in/steady.wav out.wav --bits 20
    t render in/steady.wav out.wav --bits 8
    t render in/steady.wav out.wav --bits 16.5
    t render in/steady.wav out.wav --format flac --bits 32
    t render in/steady.wav out.flac --bits 32
    t render in/steady.wav out.wav --format ogg --bits 16
    t render in/steady.wav out.ogg --bits 24
    t render in/steady.wav out.wav --quality 5
    t render in/steady.wav out.wav --format flac --quality 5
    t render in/steady.wav out.wav --format ogg --quality 11
    t render in/steady.wav out.ogg --quality -1
    t render in/steady.wav out.ogg --quality 2.5
    t render in/steady.wav out.wav --dither none
    t render in/steady.wav out.wav --bits 32 --dither tpdf
    t render in/steady.wav out.ogg --dither tpdf
    t render in/steady.wav out.wav --bits 24 --dither rpdf
    t render in/steady.wav out.wav --rate 7999
    t render in/steady.wav out.wav --rate 192001
    t render in/steady.wav out.wav --rate 44100.5
    t render in/steady.wav out.wav --rate 44.1k
    t render in/steady.wav out.wav --channels 3
    t render in/steady.wav out.wav --channels 0
    t render in/steady.wav out.wav --channels stereo
    t render in/steady.wav out.wav --normalize 0.5
    t render in/steady.wav out.wav --normalize -61
    t render in/steady.wav out.wav --normalize loud
    t render in/steady.wav out.wav --normalize
    t render in/steady.wav out.wav --loop-points=2
    t render in/engine.wav loop --rpm 3000
    t render in/engine.wav loop --rpm 3000,fast --cylinders 4
    t render in/engine.wav loop --rpm 0 --cylinders 4
    t render in/engine.wav loop --rpm -3000 --cylinders 4
    t render in/engine.wav loop --rpm 3000 --reg-length 480 --cylinders 4
    t render in/engine.wav loop --rpm 3000 --reg-length 480
    t render in/engine.wav loop --rpm 3000,200 --cylinders 4
    t render in/engine.wav loop --rpm 1000000 --cylinders 4
    t render in/engine.wav loop --strokes 2
    t render in/engine.wav loop --rpm-range 1000:2000:500 --cylinders 4
    t render in/engine.wav loop --off in/engine.wav
    t render in/engine.wav loop --sweep 1000:2000

    # --- render: what Generate would refuse, and what cannot be written
    t render in/sine.wav out.wav --max-offset 0
    t render in/silence.wav out.wav
    t render in/silence.wav out.wav --json --cylinders 4
    t render in/sine.wav out.wav --reg-length 0 --max-offset 0
    t render in/sine.wav out.wav --mode random --reg-count 0 --seed 1
    t render in/sine.wav out.wav --mode random --reg-left 5 --reg-right 5 --seed 1
    t render in/sine.wav out.wav --mode random --reg-right 50 --seed 1
    t render in/sine.wav out.wav --mode random --reg-left 49 --seed 1
    t render in/sine.wav out.wav --mode random --reg-left 60 --seed 1
    t render in/sine.wav out.wav --mode random --reg-right 0 --seed 1
    t render in/sine.wav out.wav --mode random --reg-left 12 --reg-right 4 --seed 1
    t render in/missing.wav out.wav
    t render in/bad/garbage.wav out.wav
    t render in/bad/empty.wav out.wav --json
    t render in/bad/cut.wav out.wav
    t render in/sine.wav "no such folder/out.wav"
    t render in/sine.wav "no such folder/out.flac"
    t render in/sine.wav "no such folder/out.ogg" --json
    t render in/sine.wav in/kept.txt/out.wav
    t render in/sine.wav /proc/growlsmith-compare.wav
    t render in/engine.wav "no such folder/set" --reg-length 240,480
    t render in/mono.wav out.wav --channels 2 --mode random --seed 2
    t render in/three.wav out.wav --channels 2
    t render in/nine.wav out.flac
    w "cp in/kept.txt kept.flac" render in/nine.wav kept.flac
    w "cp in/kept.txt kept.wav" render in/sine.wav kept.wav --json
    w "mkdir out.wav" render in/sine.wav out.wav
    w "cp in/kept.txt out" render in/sine.wav out/loop.wav

    # --- batch
    t batch in/recordings --output-dir out/loops --rpm 3000,2400 --cylinders 4 --jobs 2
    t batch in/recordings --output-dir out/loops --rpm 3000,2400 --cylinders 4 --jobs 1
    t batch in/recordings --output-dir jobs1 --mode random --seed 7 --bits 24 --json --jobs 1
    t batch in/recordings --output-dir jobs3 --mode random --seed 7 --bits 24 --json --jobs 3
    t batch in/takes --output-dir loops
    t batch in/takes --output-dir loops --jobs 1 --json
    t batch in/recordings --output-dir quiet --quiet --jobs 2
    t batch in/recordings --output-dir quiet --quiet --jobs 1 --json
    t batch in/takes --output-dir quiet --quiet --jobs 1
    t batch in/recordings/good/a.wav in/recordings/good/deeper/b.wav --output-dir out --jobs 1
    t batch in/recordings/good in/missing.wav --output-dir out --jobs 1
    t batch in/steady.wav in/mono.wav in/enc --output-dir out --jobs 1 --json
    t batch in/enc/s24.wav in/enc/f32.wav in/enc/u8.wav in/enc/r44k.wav in/enc/mono24.flac in/enc/steady.w64 --output-dir out --jobs 1 --json
    t batch in/steady.wav --output-dir out --reg-length 240,480 --jobs 1
    t batch in/steady.wav --output-dir out --format flac --bits 16 --rate 44100 --jobs 1 --json
    t batch in/steady.wav --output-dir out --format ogg --quality 3 --channels 1 --jobs 1
    t batch in/steady.wav --output-dir out --bits 16 --dither none --normalize -3 --loop-points --jobs 1
    t batch in/steady.wav --output-dir out --detection filter --threshold -40 --max-freq 150 --max-offset 20 --spectrum 60 --filter-freq 50 --jobs 1
    t batch in/steady.wav --output-dir out --mode random --seed 3 --reg-left 1 --reg-right 30 --reg-count 25 --jobs 1 --json
    t batch in/steady.wav --output-dir out --cylinders 4 --strokes 2 --jobs 1 --json
    t batch in/nine --output-dir out --format flac --jobs 1
    t batch in/nine in/sine.wav --output-dir out --jobs 1
    t batch in/steady.wav --output-dir out --jobs 256
    t batch in/steady.wav --output-dir .
    w "mkdir -p out && cp in/kept.txt out/steady.wav" batch in/steady.wav --output-dir out --jobs 1
    t batch in/ramps --bank --cylinders 8 --rpm-range 1000:7000:1000 --output-dir banks --jobs 1
    t batch in/ramps --bank --cylinders 8 --rpm 2000,4000,6000 --output-dir banks --json --jobs 2
    t batch in/ramps in/ramp.wav --bank --cylinders 8 --rpm 2000,4000 --output-dir banks --jobs 1
    t batch in/ramps --bank --cylinders 8 --rpm 2000,4000 --format flac --bits 16 --rate 44100 --output-dir banks --jobs 1 --quiet
    t batch in/ramps --bank --cylinders 8 --rpm 2000,7500 --allow-pitch 400 --min-rpm 700 --max-rpm 8000 --seconds 0.5 --output-dir banks --jobs 1
    t batch in/ramps --bank --cylinders 8 --rpm 2000,4000 --detection filter --filter-freq 100 --max-offset 30 --spectrum 80 --output-dir banks --jobs 1
    t batch in/ramps in/silence.wav --bank --cylinders 8 --rpm 3000 --output-dir banks --jobs 1
    t batch in/ramps --bank --cylinders 8 --rpm 9000 --output-dir banks --jobs 1

    # --- batch: usage and input errors
    t batch
    t batch --output-dir out
    t batch in/take1
    t batch in/take1 in/take2/engine.wav --output-dir out
    t batch in/empty --output-dir out
    t batch in/missing-folder/ --output-dir out
    t batch in/steady.wav --output-dir in/kept.txt/out
    t batch in/steady.wav --output-dir
    t batch in/steady.wav --output-dir out --jobs 0
    t batch in/steady.wav --output-dir out --jobs 257
    t batch in/steady.wav --output-dir out --jobs 1.5
    t batch in/steady.wav --output-dir out --jobs all
    t batch in/steady.wav --output-dir out --quiet=2
    t batch in/steady.wav --output-dir out --plot p.png
    t batch in/steady.wav --output-dir out --name stem
    t batch in/steady.wav --output-dir out --off in/coast.wav
    t batch in/steady.wav --output-dir out --reg-left 3
    t batch in/steady.wav --output-dir out --reg-right 3
    t batch in/steady.wav --output-dir out --reg-count 3
    t batch in/steady.wav --output-dir out --seed 3
    t batch in/steady.wav --output-dir out --rpm 3000
    t batch in/steady.wav --output-dir out --rpm 3000 --reg-length 480 --cylinders 4
    t batch in/steady.wav --output-dir out --rpm 3000 --rpm-range 1000:2000:500 --cylinders 4
    t batch in/steady.wav --output-dir out --rpm-range 1000:2000:500
    t batch in/steady.wav --output-dir out --rpm-range 1000:2000:500 --cylinders 4
    t batch in/steady.wav --output-dir out --min-rpm 600
    t batch in/steady.wav --output-dir out --max-rpm 6000
    t batch in/steady.wav --output-dir out --seconds 2
    t batch in/steady.wav --output-dir out --allow-pitch 100
    t batch in/steady.wav --output-dir out --format ogg --bits 16
    t batch in/steady.wav --output-dir out --quality 4
    t batch in/steady.wav --output-dir out --dither tpdf
    t batch in/steady.wav --output-dir out --format flac --bits 32
    t batch in/steady.wav --output-dir out --strokes 2
    t batch in/ramps --bank --output-dir banks
    t batch in/ramps --bank --cylinders 8 --output-dir banks
    t batch in/ramps --bank --cylinders 8 --rpm 3000
    t batch in/ramps --bank --cylinders 8 --rpm 3000 --min-rpm 4000 --max-rpm 2000 --output-dir banks
    t batch in/ramps --bank --cylinders 8 --rpm 3000 --min-rpm 3000 --max-rpm 3000 --output-dir banks
    for option in "--mode flat" "--reg-length 480" "--reg-left 1" "--reg-right 2" "--reg-count 3" "--seed 4" "--threshold -20" "--max-freq 100"; do
        # shellcheck disable=SC2086 # the option and its value, split
        t batch in/ramps --bank --cylinders 8 --rpm-range 2000:4000:1000 --output-dir banks $option
    done
    t batch in/ramps --bank --cylinders 8 --rpm 3000 --output-dir banks --mode random --seed 2
    t batch in/ramps --bank --cylinders 8 --rpm 3000 --output-dir banks --rpm-range 1000:2000:500
    t batch in/ramps --bank --cylinders 8 --rpm-range 3000:1000:500 --output-dir banks
    t batch in/ramps --bank --cylinders 8 --rpm 3000 --allow-pitch 401 --output-dir banks
    t batch in/ramps --bank --cylinders 8 --rpm 3000 --format ogg --bits 16 --output-dir banks
    t batch in/ramps --bank --cylinders 8 --rpm 3000 --loop-points --output-dir banks --jobs 1
    t batch in/ramps --bank=yes --cylinders 8 --rpm 3000 --output-dir banks

    # --- bank
    t bank in/ramp.wav --cylinders 4 --rpm-range 2000:7000:1000 --output-dir bank --name v4 --bits 16 --json --plot track.png
    t bank in/ramp.wav --cylinders 4 --rpm-range 2000:7000:1000 --output-dir bank --name v4
    t bank in/ramp.wav --cylinders 4 --rpm 3000,5000 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 5000 --rpm 3000 --output-dir out --json
    t bank in/ramp.wav --cylinders 4 --rpm 2500.5,4321 --output-dir out --json
    t bank in/ramp.wav --cylinders 4 --rpm-range 2500:7000:1500 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm-range 2000:3000:333.3 --output-dir out --json
    t bank in/ramp.wav --cylinders 4 --rpm-range 3000:3000:100 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 6000,7500 --allow-pitch 400 --output-dir bank400 --json
    t bank in/ramp.wav --cylinders 4 --rpm 6000,7500 --allow-pitch 400 --output-dir bank400
    t bank in/ramp.wav --cylinders 4 --rpm 6000,7500 --allow-pitch 350 --output-dir bank350
    t bank in/ramp.wav --cylinders 4 --rpm 2000,3000 --allow-pitch 0 --output-dir out --json
    t bank in/ramp.wav --off in/coast.wav --cylinders 4 --rpm 2000,4000,5500 --output-dir bank --name v4 --json
    t bank in/ramp.wav --off in/coast.wav --cylinders 4 --rpm 2000,4000,5500 --output-dir bank --name v4 --plot pair.png
    t bank in/ramp.wav --off in/coast.wav --cylinders 4 --rpm 4000,6500 --output-dir refused
    t bank in/ramp.wav --off in/coast.wav --cylinders 4 --rpm 4000,6500 --allow-pitch 300 --output-dir out --json
    t bank in/ramp.wav --off in/coast44k.wav --cylinders 4 --rpm 3000 --output-dir out
    t bank in/ramp.wav --off in/missing.wav --cylinders 4 --rpm 3000 --output-dir out
    t bank in/ramp.wav --off in/bad/garbage.wav --cylinders 4 --rpm 3000 --output-dir out
    t bank in/ramp.wav --off in/silence.wav --cylinders 4 --rpm 3000 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000,8000,9000 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --min-rpm 900 --max-rpm 8000 --seconds 0.5 --output-dir out --json
    t bank in/ramp.wav --cylinders 4 --rpm 3000,6000 --seconds 2 --output-dir out --json
    t bank in/ramp.wav --cylinders 4 --rpm 3000,6000 --seconds 20 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --min-rpm 3500 --output-dir out
    t bank in/ramp.wav --cylinders 2 --strokes 2 --rpm-range 2000:6000:2000 --output-dir out --json
    t bank in/ramp.wav --cylinders 8 --rpm 2000,3000 --output-dir out
    t bank in/ramp.wav --cylinders 4 --strokes 4 --rpm 3000 --detection filter --output-dir out --json
    t bank in/ramp.wav --cylinders 4 --rpm 3000,6000 --detection filter --filter-freq 80 --output-dir out --json
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --detection filter --filter-freq 150 --output-dir out --json
    t bank in/ramp.wav --cylinders 4 --rpm 3000,6000 --max-offset 0 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000,6000 --max-offset 40 --output-dir out --json
    t bank in/ramp.wav --cylinders 4 --rpm 3000,6000 --spectrum 0 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000,6000 --spectrum 30 --output-dir out --json
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --format flac --bits 24 --output-dir out --json
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --format flac --bits 16 --dither tpdf --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --format ogg --quality 4 --output-dir out --json
    t bank in/ramp.wav --cylinders 4 --rpm 3000,5000 --rate 44100 --output-dir out --json
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --channels 1 --output-dir out
    t bank in/ramp-mono.wav --cylinders 4 --rpm 3000 --channels 2 --output-dir out --json
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --normalize -6 --output-dir out --json
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --loop-points --bits 16 --dither none --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --output-dir out --plot track.PNG
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --output-dir out --plot out/track.png --json
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --output-dir "my bank" --name "my loops"
    t bank in/ramp-mono.wav --cylinders 4 --rpm-range 2000:7000:1000 --output-dir out --json
    t bank in/ramp9.wav --cylinders 4 --rpm 3000 --output-dir out
    t bank in/ramp9.wav --cylinders 4 --rpm 3000 --format flac --output-dir out
    w "mkdir -p out && cp in/kept.txt out/ramp_3000rpm.wav" bank in/ramp.wav --cylinders 4 --rpm 3000 --output-dir out
    w "mkdir -p out/ramp.bank.json" bank in/ramp.wav --cylinders 4 --rpm 3000 --output-dir out

    # --- bank: what holds no engine, and what cannot be read or written
    t bank in/silence.wav --cylinders 4 --rpm 4000 --output-dir out
    t bank in/noise.wav --cylinders 4 --rpm 5000 --output-dir out
    t bank in/blip.wav --cylinders 4 --rpm 4000 --output-dir out
    t bank in/held.wav --cylinders 4 --rpm 3000 --min-rpm 2800 --max-rpm 3300 --output-dir out
    t bank in/held.wav --cylinders 4 --rpm 2000 --output-dir out --json
    t bank in/steady.wav --cylinders 4 --rpm 3000 --output-dir out
    t bank in/missing.wav --cylinders 4 --rpm 3000 --output-dir out
    t bank in/bad/recordings.wav --cylinders 4 --rpm 3000 --output-dir out
    t bank in/bad/empty.wav --cylinders 4 --rpm 3000 --output-dir out
    t bank in/bad/cut.wav --cylinders 4 --rpm 3000 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --output-dir in/kept.txt/out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --output-dir out --plot "no such folder/track.png"
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --output-dir out --plot in/kept.txt/track.png --json

    # --- bank: usage errors
    t bank
    t bank --cylinders 4 --rpm 3000 --output-dir out
    t bank in/ramp.wav in/coast.wav --cylinders 4 --rpm 3000 --output-dir out
    t bank in/ramp.wav --rpm 3000 --output-dir out
    t bank in/ramp.wav --output-dir out
    t bank in/ramp.wav --cylinders 4 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --output-dir
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --rpm-range 1000:2000:500 --output-dir out
    t bank in/ramp.wav --rpm 3000 --rpm-range 1000:2000:500 --output-dir out
    t bank in/ramp.wav --rpm-range 1000:2000:500 --output-dir out
    t bank in/ramp.wav --strokes 2 --rpm 3000 --output-dir out
    t bank in/ramp.wav --cylinders 4 --strokes 3 --rpm 3000 --output-dir out
    t bank in/ramp.wav --cylinders 20 --rpm 3000 --output-dir out
    for range in 3000:1000:500 1000:2000 1000:2000:500:1 1000:2000:0 0:2000:500 a:b:c 1000::500 1000:2000:-5; do
        t bank in/ramp.wav --cylinders 4 --rpm-range "$range" --output-dir out
    done
    t bank in/ramp.wav --cylinders 4 --rpm fast --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000,0 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm "" --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --min-rpm 4000 --max-rpm 2000 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --min-rpm 9000 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --min-rpm 0 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --max-rpm -1 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --max-rpm lots --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --seconds 0 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --seconds long --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --allow-pitch 500 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --allow-pitch -1 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --allow-pitch some --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --plot track.jpg --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --plot track --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --plot --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --spectrum 120 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --filter-freq 500 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --max-offset 2000 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --detection smart --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --threshold -20 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --max-freq 100 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --mode random --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --reg-length 480 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --jobs 2 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --sweep 1000:2000 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --off --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --format ogg --bits 16 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --format flac --bits 32 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --quality 3 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --dither none --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --rate 100 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --channels 4 --output-dir out
    t bank in/ramp.wav --cylinders 4 --rpm 3000 --normalize 3 --output-dir out

    # --- preview
    local v4=in/banks/v4/v4.bank.json pair=in/banks/pair/p.bank.json
    t preview $v4 p.wav
    t preview $v4 p.wav --json
    t preview $v4 preview.wav --json --fail-on-issues --plot preview.png
    t preview $v4 p.wav --fail-on-issues
    t preview $v4 p.wav --plot p.PNG
    t preview $v4 p.wav --path in/paths/blips.csv --json
    t preview $v4 p.wav --path in/paths/blips.csv --plot blips.png
    t preview $v4 p.wav --path in/paths/plain.csv
    t preview $v4 p.wav --path in/paths/blank-lines.csv --json
    t preview $v4 p.wav --path in/paths/lift.csv --json
    t preview $v4 p.wav --sweep 7000:1000 --seconds 5
    t preview $v4 p.wav --sweep 3000:3000 --seconds 2 --json
    t preview $v4 p.wav --sweep 1000:7000 --seconds 1
    t preview $v4 p.wav --seconds 20 --json
    t preview $v4 p.wav --crossfade linear --json
    t preview $v4 p.wav --crossfade equal-power
    t preview $v4 p.wav --load on
    t preview $v4 clamped.wav --sweep 500:2000 --seconds 2 --clamp --json
    t preview $v4 clamped.wav --path in/paths/outside.csv --clamp
    t preview $v4 p.flac --json
    t preview $v4 p --format flac --bits 16
    t preview $v4 p.ogg --quality 2 --json
    t preview $v4 p.wav --bits 16 --dither none
    t preview $v4 p.wav --bits 24 --dither tpdf --json
    t preview $v4 p.wav --rate 44100 --json
    t preview $v4 p.wav --channels 2 --json
    t preview $v4 p.wav --channels 1
    t preview $v4 p.wav --normalize -1 --json
    t preview $v4 p.wav --rate 22050 --channels 2 --normalize -6 --bits 16 --sweep 2000:5000 --seconds 3 --crossfade linear --plot p.png --json
    t preview $pair on.wav --sweep 3000:3000 --seconds 2
    t preview $pair off.wav --sweep 3000:3000 --seconds 2 --load off
    t preview $pair lift.wav --path in/paths/lift.csv --load path --json
    t preview $pair lift.wav --path in/paths/lift.csv --load path --plot lift.png
    t preview $pair p.wav --json --fail-on-issues
    t preview $pair p.wav --path in/paths/lift.csv --json
    t preview $pair p.wav --load off --json --plot p.png
    for score in tracking level timbre clicks; do
        t preview "in/banks/$score/v4.bank.json" "$score.wav" --json --fail-on-issues
        t preview "in/banks/$score/v4.bank.json" "$score.wav"
    done
    t preview in/banks/clicks/v4.bank.json p.wav --fail-on-issues --plot p.png

    # --- preview: input errors
    t preview in/banks/none.bank.json p.wav
    for spoilt in text format noloops noengine notobject nofile missing length escape channels; do
        t preview "in/banks/$spoilt/v4.bank.json" p.wav
    done
    t preview in/banks/v4 p.wav
    t preview in/steady.wav p.wav
    t preview $v4 p.wav --path in/paths/outside.csv
    t preview $v4 p.wav --sweep 500:2000
    t preview $v4 p.wav --sweep 1000:9000 --json
    t preview $v4 p.wav --seconds 0.5
    t preview $v4 p.wav --path in/paths/short.csv
    t preview $v4 p.wav --path in/paths/garbled.csv
    t preview $v4 p.wav --path in/paths/backwards.csv
    t preview $v4 p.wav --path in/paths/stalled.csv
    t preview $v4 p.wav --path in/paths/overloaded.csv
    t preview $v4 p.wav --path in/paths/single.csv
    t preview $v4 p.wav --path in/paths/four-columns.csv
    t preview $v4 p.wav --path in/paths/none.csv
    t preview $v4 p.wav --path in/paths
    t preview $v4 p.wav --load off
    t preview $v4 p.wav --load path --path in/paths/blips.csv
    t preview $v4 "no such folder/preview.wav"
    t preview $v4 in/kept.txt/preview.wav --json
    t preview $v4 p.wav --plot "no such folder/p.png"
    w "cp in/kept.txt p.wav" preview $v4 p.wav --plot "no such folder/p.png"

    # --- preview: usage errors
    t preview
    t preview $v4
    t preview $v4 p.wav extra.wav
    t preview $v4 p.wav --sweep 1000
    t preview $v4 p.wav --sweep 0:1000
    t preview $v4 p.wav --sweep 1000:2000:3000
    t preview $v4 p.wav --sweep a:b
    t preview $v4 p.wav --sweep
    t preview $v4 p.wav --crossfade cubic
    t preview $v4 p.wav --load both
    t preview $v4 p.wav --load path
    t preview $v4 p.wav --sweep 1000:2000 --path p.csv
    t preview $v4 p.wav --seconds 3 --path in/paths/blips.csv
    t preview $v4 p.wav --seconds 0
    t preview $v4 p.wav --seconds -2
    t preview $v4 p.wav --loop-points
    t preview $v4 p.wav --plot p.jpg
    t preview $v4 p.wav --fail-on-issues=3
    t preview $v4 p.wav --cylinders 4
    t preview $v4 p.wav --rpm 3000
    t preview $v4 p.wav --output-dir out
    t preview $v4 p.flac --bits 32
    t preview $v4 p.ogg --bits 16
    t preview $v4 p.wav --quality 4
    t preview $v4 p.wav --dither tpdf
    t preview $v4 p.wav --format aiff
    t preview $v4 p.wav --rate 1000
    t preview $v4 p.wav --channels 5
    t preview $v4 p.wav --normalize -100

    # --- the benchmark recordings: real engines, and ramps made of them
    if [ -f "$in/bench/synthetic_up.wav" ]; then
        t bank in/bench/synthetic_up.wav --off in/bench/synthetic_down.wav --cylinders 4 --rpm-range 1500:4000:500 --output-dir bank --name syn --json
        t bank in/bench/synthetic_up.wav --cylinders 4 --rpm-range 1500:4000:250 --output-dir bank --plot syn.png
        t render in/bench/synthetic_up.wav loop.wav --mode random --seed 11 --json
    fi
    if [ $torcs_available = yes ]; then
        for engine in 944 f360 lotus renault-v10; do
            t detect "in/torcs/$engine.wav" --json --cylinders 4
            t render "in/torcs/$engine.wav" loop.wav --json
            t render "in/torcs/$engine.wav" loop.flac --mode random --seed 5 --rate 48000 --json
        done
        t detect in/torcs/f360.wav --detection filter
        t batch in/torcs --output-dir loops --bits 16 --jobs 1 --json
        t batch in/torcs --output-dir loops --rpm 2000,4000 --cylinders 4 --format ogg
    fi
    if [ -f "$in/bench/f360_up.wav" ]; then
        t bank in/bench/f360_up.wav --off in/bench/f360_down.wav --cylinders 4 --rpm-range 800:2200:200 --output-dir bank --name f360 --json
        t bank in/bench/f360_up.wav --cylinders 4 --rpm-range 800:2200:100 --allow-pitch 200 --output-dir bank --plot f360.png
    fi
    if [ -f "$in/bench/alpha_up.wav" ]; then
        t bank in/bench/alpha_up.wav --off in/bench/alpha_down.wav --cylinders 4 --rpm-range 700:1900:100 --output-dir bank
        t bank in/bench/alpha_up.wav --cylinders 4 --rpm-range 600:1900:100 --output-dir bank
        t bank in/bench/alpha_up.wav --cylinders 4 --rpm 600 --allow-pitch 100 --output-dir bank
        t bank in/bench/alpha_up.wav --cylinders 4 --rpm-range 700:1900:100 --output-dir bank --json
    fi
}

# ------------------------------------------------------------------ running
# The loop below runs hundreds of cases twice: it starts as few processes as
# it can, and looks closer only at a case whose two sides differ at all.

# run_side CLI SIDE CASE: one run, its outputs left in $work/SIDE: stdout,
# stderr, code, and files (the folder it ran in).
run_side() {
    local cli=$1 side=$2 index=$3
    local setup=${case_setups[$index]}
    local -a args runner
    eval "args=(${case_args[$index]})"
    if [ "$side" = new ]; then runner=("${new_runner[@]}"); else runner=("${old_runner[@]}"); fi

    mkdir "$work/run" "$work/$side"
    ln -s ../in "$work/run/in"
    cd "$work/run"
    if [ -n "$setup" ]; then
        eval "$setup"
    fi
    local code=0
    timeout "$invocation_timeout" "${runner[@]}" "$cli" "${args[@]}" </dev/null >"$work/$side/stdout" 2>"$work/$side/stderr" || code=$?
    cd "$work"
    echo "$code" >"$work/$side/code"
    mv "$work/run" "$work/$side/files"
    if [ "$side" = new ] && [ "$new_is_windows" = yes ]; then
        set_windows_paths_aside "$index"
    fi
}

# A Windows path names a file here as Z: and the Linux path with
# backslashes, and a relative one with backslashes: the tool prints no other
# backslash, so each is read as a slash (in JSON, each escaped backslash).
windows_paths_in_json_to_linux() {
    perl -pi -e 's{Z:(?=\\\\)}{}g; s{\\\\}{/}g' "$@"
}
windows_paths_in_text_to_linux() {
    perl -pi -e 's{Z:(?=\\)}{}g; s{\\}{/}g' "$@"
}

# The new side's outputs, once it ran on Windows, with its paths read as
# Linux ones: stdout (JSON or text), stderr, and every JSON file it wrote.
set_windows_paths_aside() {
    local index=$1 new=$work/new
    if [[ " ${case_args[$index]} " == *" --json "* ]]; then
        windows_paths_in_json_to_linux "$new/stdout"
    else
        windows_paths_in_text_to_linux "$new/stdout"
    fi
    windows_paths_in_text_to_linux "$new/stderr"
    local json
    while IFS= read -r -d '' json; do
        windows_paths_in_json_to_linux "$json"
    done < <(find "$new/files" -path "$new/files/in" -prune -o -type f -name '*.json' -print0)
}

# The keys a newer build may add to the JSON it prints and writes.
ADDED_KEYS=${ADDED_KEYS:-click export}
added_keys_pattern=$(tr ' ' '|' <<<"$ADDED_KEYS")
added_keys_jq=$(sed -E 's/([^ ]+)/.\1?/g; s/ /, /g' <<<"$ADDED_KEYS")

# Every key ADDED_KEYS names, its value and one comma, cut out of JSON text.
strip_clicks() {
    KEYS=$added_keys_pattern perl -0777 -pe '
        my $keys = $ENV{KEYS};
        my $defs = q{(?(DEFINE)(?<str>"(?:[^"\\\\]|\\\\.)*+")(?<val>(?&str)|\{(?:[^{}"]++|(?&str)|(?&val))*+\}|\[(?:[^\[\]"]++|(?&str)|(?&val))*+\]|[^\s,{}\[\]]++))};
        s/"(?:$keys)"\s*:\s*(?&val)\s*,\s*$defs//g;
        s/,\s*"(?:$keys)"\s*:\s*(?&val)$defs//g;
        s/"(?:$keys)"\s*:\s*(?&val)$defs//g;
    ' "$1"
}

# The first lines where two files differ, as «old» vs «new», cut short.
first_difference() {
    local lines old_line new_line
    lines=$(diff "$1" "$2" || true)
    old_line=$(grep -m 1 '^<' <<<"$lines" | cut -c 3-112 || true)
    new_line=$(grep -m 1 '^>' <<<"$lines" | cut -c 3-112 || true)
    printf '«%s» vs «%s»' "$old_line" "$new_line"
}

# Compares two JSON texts: the same but for "click" keys, or a reason added
# to reasons.
compare_json() {
    local old=$1 new=$2 what=$3
    if cmp -s "$old" "$new"; then
        return
    fi
    strip_clicks "$old" >"$old.stripped"
    strip_clicks "$new" >"$new.stripped"
    if cmp -s "$old.stripped" "$new.stripped"; then
        clicks_cut=yes
        return
    fi
    local old_values new_values
    old_values=$(jq -c "del(.. | $added_keys_jq)" "$old" 2>/dev/null || echo "not JSON")
    new_values=$(jq -c "del(.. | $added_keys_jq)" "$new" 2>/dev/null || echo "not JSON")
    if [ "$old_values" = "$new_values" ]; then
        reasons+=("$what: JSON spelt differently, same values: $(first_difference "$old.stripped" "$new.stripped")")
    else
        reasons+=("$what: JSON differs beyond the added keys: $(first_difference "$old.stripped" "$new.stripped")")
    fi
}

# batch's stderr as it compares: no time, and with several jobs no order.
normalise_stderr() {
    local file=$1 index=$2
    [[ ${case_args[$index]} == "batch "* ]] || return 0
    sed -i -E 's/^(batch: [0-9]+ done, [0-9]+ failed, in )[0-9]+\.[0-9] s$/\1T s/' "$file"
    if [[ " ${case_args[$index]} " != *" --jobs 1 "* ]]; then
        sed -E 's/^\[[0-9]+\/[0-9]+\] //' "$file" | sort >"$file.sorted"
        mv "$file.sorted" "$file"
    fi
}

files_of() {
    (cd "$1" && find . -mindepth 1 -path ./in -prune -o \( -type d -printf 'folder %P\n' \) -o \( -type f -printf 'file %P\n' \) -o -printf 'other %P\n' | sort)
}

# compare_case CASE: fills reasons with every way the sides differ, and sets
# clicks_cut when they match only once the added keys are cut.
reasons=()
clicks_cut=no
compare_case() {
    local index=$1 old=$work/old new=$work/new
    reasons=()
    clicks_cut=no
    normalise_stderr "$old/stderr" "$index"
    normalise_stderr "$new/stderr" "$index"
    if diff -rq --no-dereference "$old" "$new" >/dev/null; then
        return
    fi

    local old_code new_code
    read -r old_code <"$old/code"
    read -r new_code <"$new/code"
    [ "$old_code" = "$new_code" ] || reasons+=("exit $old_code vs $new_code")

    if [[ " ${case_args[$index]} " == *" --json "* ]]; then
        compare_json "$old/stdout" "$new/stdout" stdout
    elif ! cmp -s "$old/stdout" "$new/stdout"; then
        reasons+=("stdout: $(first_difference "$old/stdout" "$new/stdout")")
    fi

    cmp -s "$old/stderr" "$new/stderr" || reasons+=("stderr: $(first_difference "$old/stderr" "$new/stderr")")

    files_of "$old/files" >"$old/listing"
    files_of "$new/files" >"$new/listing"
    cmp -s "$old/listing" "$new/listing" || reasons+=("files: $(first_difference "$old/listing" "$new/listing")")

    local entry path
    while read -r entry path; do
        if [ "$entry" != file ] || [ ! -f "$new/files/$path" ]; then
            continue
        fi
        if [[ $path == *.bank.json ]]; then
            compare_json "$old/files/$path" "$new/files/$path" "$path"
        elif ! cmp -s "$old/files/$path" "$new/files/$path"; then
            reasons+=("$path differs")
        fi
    done <"$old/listing"
}

# ------------------------------------------------------------------ Windows
# A Windows build computes with another C runtime's mathematics, another
# FFTW's kernels and another rand(); its text is drawn with GDI. Where its
# bytes differ from the Linux build's, each difference must stay within
# these bounds, measured on the whole set of cases:
number_bound=1e-3       # relative, every number printed or written with decimals (largest seen: 3e-4)
ogg_number_bound=5e-3   # the same, in a case that writes Ogg: its seams are measured on the encode (seen: 1.4e-3)
lossless_bound=1e-6     # the largest difference of a sample in WAV, FLAC or AIFF (seen: 1.2e-7, one rounding of a float)
lossy_bound_db=-40      # how far below the signal two Ogg encodes may differ (seen: -47 dB at worst)
picture_bound_percent=1 # the share of a picture's pixels that may differ: its text (seen: 0.7 %)
# Random Regions draws with the C library's rand(), which Windows' runtime
# implements otherwise: the same seed draws other cycles there, so only the
# shape of such a case is held: its exit code, the words of its messages and
# JSON (not their numbers), the files' names, lengths and formats.

# numbers_within WHAT OLD NEW BOUND [json]: adds a reason unless the two are
# the same but for numbers within BOUND; notes the largest difference.
numbers_within() {
    local what=$1 old=$2 new=$3 bound=$4 json=${5:-}
    cmp -s "$old" "$new" && return 0
    if [ -n "$json" ]; then
        jq -S . "$old" >"$work/sorted-old" 2>/dev/null || cp "$old" "$work/sorted-old"
        jq -S . "$new" >"$work/sorted-new" 2>/dev/null || cp "$new" "$work/sorted-new"
        old=$work/sorted-old new=$work/sorted-new
    fi
    local verdict
    if verdict=$(perl "$repo/scripts/compare-numbers.pl" "$old" "$new" "$bound"); then
        if [ "$bound" = words ]; then bounded+=("$what: the same words, other numbers"); else bounded+=("$what: numbers $verdict apart"); fi
    else
        reasons+=("$what: $verdict")
    fi
}

# audio_within PATH OLD NEW SHAPE_ONLY: adds a reason unless the two decode
# alike within the bounds.
audio_within() {
    local path=$1 old=$2 new=$3 shape_only=$4 frames channels rate bits largest decibels
    if ! read -r frames channels rate bits largest decibels < <("$compare_audio" "$old" "$new" 2>&1); then
        reasons+=("$path: $("$compare_audio" "$old" "$new" 2>&1 | head -n 1)")
        return
    fi
    if [ "$shape_only" = yes ]; then
        bounded+=("$path: other cycles drawn, $frames frames alike")
    elif [[ $path == *.ogg ]]; then
        if perl -e 'exit !($ARGV[0] <= $ARGV[1])' -- "$decibels" "$lossy_bound_db"; then
            bounded+=("$path: $(printf '%.0f' "$decibels") dB")
        else
            reasons+=("$path: the encodes differ $(printf '%.0f' "$decibels") dB below the signal")
        fi
    elif perl -e 'exit !($ARGV[0] <= $ARGV[1])' -- "$largest" "$lossless_bound"; then
        bounded+=("$path: samples within $largest")
    else
        reasons+=("$path: samples differ by $largest")
    fi
}

picture_within() {
    local path=$1 old=$2 new=$3 pixels size
    size=$(identify -format '%wx%h' "$old" 2>/dev/null || echo unreadable)
    if [ "$size" != "$(identify -format '%wx%h' "$new" 2>/dev/null || echo unreadable)" ]; then
        reasons+=("$path: pictures of other sizes")
        return
    fi
    pixels=$(compare -metric AE "$old" "$new" null: 2>&1 || true)
    local total=$((${size%x*} * ${size#*x}))
    if [ "${pixels%%.*}" -le $((total * picture_bound_percent / 100)) ]; then
        bounded+=("$path: $((${pixels%%.*} * 1000 / total / 10)).$((${pixels%%.*} * 1000 / total % 10)) % of pixels")
    else
        reasons+=("$path: ${pixels%%.*} of $total pixels differ")
    fi
}

# compare_within_bounds CASE: the reasons the two sides differ beyond the
# Windows bounds, and in bounded what lies within them.
bounded=()
compare_within_bounds() {
    local index=$1 old=$work/old new=$work/new
    reasons=()
    bounded=()
    local shape_only=no numbers=$number_bound
    if [[ " ${case_args[$index]} " =~ \ --mode(=|\ )random\  ]]; then
        shape_only=yes
        numbers=words
    elif [[ ${case_args[$index],,} =~ \.ogg\ |--format\ ogg ]]; then
        numbers=$ogg_number_bound
    fi

    local old_code new_code
    read -r old_code <"$old/code"
    read -r new_code <"$new/code"
    [ "$old_code" = "$new_code" ] || reasons+=("exit $old_code vs $new_code")
    local json=""
    [[ " ${case_args[$index]} " == *" --json "* ]] && json=yes
    numbers_within stdout "$old/stdout" "$new/stdout" "$numbers" "$json"
    numbers_within stderr "$old/stderr" "$new/stderr" "$numbers"

    # The listings compare_case made, before it left files of its own there.
    cmp -s "$old/listing" "$new/listing" || reasons+=("files: $(first_difference "$old/listing" "$new/listing")")

    local entry path
    while read -r entry path; do
        if [ "$entry" != file ] || [ ! -f "$new/files/$path" ] || cmp -s "$old/files/$path" "$new/files/$path"; then
            continue
        fi
        case ${path,,} in
            *.json) numbers_within "$path" "$old/files/$path" "$new/files/$path" "$numbers" yes ;;
            *.csv) numbers_within "$path" "$old/files/$path" "$new/files/$path" "$numbers" ;;
            *.wav | *.flac | *.aiff | *.aif | *.ogg) audio_within "$path" "$old/files/$path" "$new/files/$path" "$shape_only" ;;
            *.png | *.jpg) picture_within "$path" "$old/files/$path" "$new/files/$path" ;;
            *) reasons+=("$path differs") ;;
        esac
    done <"$old/listing"
}

# The details of a difference, kept for the end of the report.
describe_difference() {
    local index=$1 number=$2 old=$work/old new=$work/new
    local stdout stderr
    stdout=$(diff -u --label "old stdout" --label "new stdout" "$old/stdout" "$new/stdout" | head -n 12 | cut -c 1-200 || true)
    stderr=$(diff -u --label "old stderr" --label "new stderr" "$old/stderr" "$new/stderr" | head -n 12 | cut -c 1-200 || true)
    if [ -n "$stdout$stderr" ]; then
        echo "--- case $number: growlsmith-cli ${case_args[$index]% }"
        [ -z "$stdout" ] || echo "$stdout"
        [ -z "$stderr" ] || echo "$stderr"
    fi >>"$work/details"
    if [ "$keep_work" = yes ]; then
        mkdir -p "$work/diffs/$number"
        mv "$old" "$work/diffs/$number/old"
        mv "$new" "$work/diffs/$number/new"
    fi
}

# With COMPARE_CLI_ONLY, keeps only the cases its file lists, and sets
# benchmark_cases_wanted when one of them reads the real engines' inputs.
benchmark_cases_wanted=yes
select_listed_cases() {
    [ -n "${COMPARE_CLI_ONLY:-}" ] || return 0
    local -a kept_args=() kept_setups=()
    local wanted index found
    benchmark_cases_wanted=no
    while IFS= read -r wanted; do
        [ -n "$wanted" ] && [[ $wanted != "#"* ]] || continue
        [[ $wanted == *"in/torcs/"* || $wanted == *"in/bench/"* ]] && benchmark_cases_wanted=yes
        found=no
        for index in "${!case_args[@]}"; do
            if [ "${case_args[$index]% }" = "$wanted" ]; then
                kept_args+=("${case_args[$index]}")
                kept_setups+=("${case_setups[$index]}")
                found=yes
                break
            fi
        done
        if [ $found = no ] && [[ $wanted != *"in/torcs/"* && $wanted != *"in/bench/"* ]]; then
            echo "compare-cli: $COMPARE_CLI_ONLY lists a case there is not: $wanted" >&2
            exit 2
        fi
    done <"$COMPARE_CLI_ONLY"
    case_args=("${kept_args[@]}")
    case_setups=("${kept_setups[@]}")
}

# ------------------------------------------------------------------ main
started=$(date +%s)
echo "compare-cli: making the inputs in $in" >&2
trap 'echo "compare-cli: making the inputs failed at line $LINENO" >&2' ERR
make_recordings
make_damaged_files
make_batch_inputs
make_ramps
make_paths
make_banks
define_cases
select_listed_cases
if [ "$benchmark_cases_wanted" = yes ]; then
    make_benchmark_recordings
    # The cases that need them are defined only once they are there.
    case_args=()
    case_setups=()
    define_cases
    select_listed_cases
fi
trap - ERR
if [ -n "${COMPARE_CLI_LIMIT:-}" ]; then
    case_args=("${case_args[@]:0:$COMPARE_CLI_LIMIT}")
fi
touch "$work/inputs-made"
echo "compare-cli: inputs made in $(($(date +%s) - started)) s" >&2

echo "compare-cli: ${#case_args[@]} cases, old $old_cli, new $new_cli"
: >"$work/details"
passed=0
within=0
differed=0
for index in "${!case_args[@]}"; do
    number=$((index + 1))
    run_side "$old_cli" old "$index"
    run_side "$new_cli" new "$index"
    # A case that wrote into the inputs would give the two sides different ones.
    find "$in" -newer "$work/inputs-made" -print -quit >"$work/inputs-touched"
    if [ -s "$work/inputs-touched" ]; then
        echo "compare-cli: case $number wrote into the inputs ($(<"$work/inputs-touched")): growlsmith-cli ${case_args[$index]}" >&2
        exit 2
    fi

    compare_case "$index"
    bounded=()
    if [ ${#reasons[@]} -gt 0 ] && [ "$new_is_windows" = yes ]; then
        compare_within_bounds "$index"
    fi
    command="growlsmith-cli ${case_args[$index]% }"
    if [ ${#reasons[@]} -eq 0 ] && [ ${#bounded[@]} -gt 0 ]; then
        within=$((within + 1))
        read -r code <"$work/old/code"
        printf 'NEAR %4d  %s  (exit %s; within the bounds: %s)\n' "$number" "$command" "$code" "$(printf '%s; ' "${bounded[@]}" | sed 's/; $//')"
    elif [ ${#reasons[@]} -eq 0 ]; then
        passed=$((passed + 1))
        read -r code <"$work/old/code"
        note="exit $code"
        [ $clicks_cut = no ] || note="$note; the same once the added keys ($ADDED_KEYS) are cut"
        printf 'PASS %4d  %s  (%s)\n' "$number" "$command" "$note"
    else
        differed=$((differed + 1))
        printf 'DIFF %4d  %s  (%s)\n' "$number" "$command" "$(printf '%s; ' "${reasons[@]}" | sed 's/; $//')"
        describe_difference "$index" "$number"
    fi
    rm -rf "$work/old" "$work/new"
done

echo
if [ "$new_is_windows" = yes ]; then
    echo "compare-cli: ${#case_args[@]} cases, $passed the same, $within within the Windows bounds, $differed different, in $(($(date +%s) - started)) s"
else
    echo "compare-cli: ${#case_args[@]} cases, $passed the same, $differed different, in $(($(date +%s) - started)) s"
fi
if [ "$(cksum "$old_cli" "$new_cli" 2>&1)" != "$builds_as_given" ]; then
    echo "compare-cli: $old_cli or $new_cli changed while the cases ran; run again once neither is being built"
    exit 2
fi
[ $torcs_available = yes ] || echo "compare-cli: the real engines (torcs-data) were not available and are left out"
if [ "$differed" -gt 0 ]; then
    echo
    echo "The first lines of each difference on stdout or stderr:"
    cat "$work/details"
    if [ "$keep_work" = yes ]; then
        echo "Both sides of each are in $work/diffs."
    else
        echo "Give a WORK_DIR to keep both sides of each."
    fi
    exit 1
fi
