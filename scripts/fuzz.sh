#!/usr/bin/env bash
# Builds the libFuzzer target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on), replays every kept regression input, then
# fuzzes the load -> detect -> validate -> generate -> write path for a
# bounded time. usage: fuzz.sh [SECONDS]   (default 120)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
dir=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGROWLSMITH_SANITIZE=fuzzer-no-link,address,undefined -DGROWLSMITH_BUILD_FUZZER=ON \
    -DGROWLSMITH_BUILD_TESTS=OFF -DGROWLSMITH_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" --target LoadToSaveFuzzer MakeSeedCorpus

mkdir -p "$dir/corpus" "$dir/findings"
"$dir/MakeSeedCorpus" "$dir/seeds"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/sanitizers/ubsan.supp"

# Inputs that once broke something stay fixed.
shopt -s nullglob
regressions=(tests/fuzz/regressions/*)
if [ ${#regressions[@]} -gt 0 ]; then
    echo "== replaying ${#regressions[@]} regression inputs"
    "$dir/LoadToSaveFuzzer" "${regressions[@]}"
fi

echo "== fuzzing for $seconds s"
"$dir/LoadToSaveFuzzer" "$dir/corpus" "$dir/seeds" \
    -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=4096 -malloc_limit_mb=2048 \
    -artifact_prefix="$dir/findings/" -print_final_stats=1
