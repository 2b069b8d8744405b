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

source benchmarks/torcs-engines.sh
find_torcs_recordings seams.sh "$build" "only synthetic engines and the recordings given"

exec "$benchmark" "${torcs_recordings[@]}" "$@"
