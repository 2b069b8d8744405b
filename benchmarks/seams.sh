#!/usr/bin/env bash
# How clean the seams of Growlsmith's loops are, before and after their
# repair, as one table. Run by hand, not by the test suite:
#
#   make build && benchmarks/seams.sh [BUILD_DIR] [RECORDING...]
#
# The recordings: real engines that nobody here recorded (the car engine
# samples of Debian's torcs-data package, fetched once with apt-get download
# into BUILD_DIR/seam-recordings), any RECORDING given, and four synthetic
# engines. Each is cut at arbitrary points, taken mono and with a second
# microphone 0.4 ms further away (delayed and darker), and rendered with the
# defaults in Flat and in Random Regions. Every seam that is not natural, the
# wrap included, is judged by its step and by a linear-prediction click
# detector against the loop's own 99.9th percentile away from its seams; the
# goal is at most 2 on both. Then the same for the loops bank cuts from a
# varispeed ramp of each recording. Exits 1 when any loop misses it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
benchmark=$build/GrowlsmithSeamBenchmark

[ -x "$benchmark" ] || { echo "seams.sh: $benchmark is missing; run make build first" >&2; exit 2; }

# The longer engine recordings of the package, a second or more each.
engines=(935 944 alpha-romeo cleanviper clkdtmb2 corolla1400hi2 f360 ferrarif355 ford1b ford2c gt40
         impreza2002_engine lamborghinidiablo lotus mclarenf1 nsx porsche_engine renault-v10 viper2 viper_long)
installed=/usr/share/games/torcs/data/sound
cache=$build/seam-recordings
recordings=()

if [ -f "$installed/${engines[0]}.wav" ]; then
    folder=$installed
else
    folder=$cache/usr/share/games/torcs/data/sound
    if [ ! -f "$folder/${engines[0]}.wav" ]; then
        mkdir -p "$cache"
        if (cd "$cache" && apt-get download -q torcs-data >/dev/null 2>&1); then
            # Only the engine samples, a few megabytes of its half a gigabyte.
            dpkg-deb --fsys-tarfile "$cache"/torcs-data_*.deb \
                | tar -x -C "$cache" --wildcards './usr/share/games/torcs/data/sound/*.wav'
            rm -f "$cache"/torcs-data_*.deb
        else
            echo "seams.sh: torcs-data could not be fetched; only synthetic engines and the recordings given" >&2
        fi
    fi
fi

for engine in "${engines[@]}"; do
    [ -f "$folder/$engine.wav" ] && recordings+=("$folder/$engine.wav")
done

exec "$benchmark" "${recordings[@]}" "$@"
