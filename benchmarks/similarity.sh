#!/usr/bin/env bash
# How cycleSimilarity tells the stretches cut at an engine's period from
# those cut at 2/3, 3/2 or twice it, and those over the join of a looped
# recording, as one table: the figures bank's floor (leastCycleSimilarity)
# stands on. Run by hand, not by the test suite, on the ramps tracking.sh
# keeps:
#
#   make build && benchmarks/tracking.sh build RAMP_DIR && benchmarks/similarity.sh [BUILD_DIR] RAMP_DIR
#
# Each ramp is cut along its own truth, and along the truth misread; at the
# RPMs tracking.sh asks of it, every window bank's planner would judge is
# measured, by its length against the second asked for. The joins are found
# from the length of the recording each ramp was made from.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ramps=${2:-}
floor=$build/GrowlsmithSimilarityFloor

source benchmarks/timing.sh
source benchmarks/torcs-engines.sh
require_built similarity.sh "$floor"
[ -n "$ramps" ] && [ -d "$ramps" ] || { echo "similarity.sh: give the RAMP_DIR that benchmarks/tracking.sh kept" >&2; exit 2; }

find_torcs_recordings similarity.sh "$build" "no join is known, every stretch counts as clean"
exec "$floor" "$ramps" "${torcs_recordings[@]}"
