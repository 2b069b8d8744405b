#!/usr/bin/env bash
# Builds the test programs with AddressSanitizer + UndefinedBehaviorSanitizer
# and with ThreadSanitizer, and runs every test case under each. Any report
# fails the run. Suppressions, if JUCE itself ever needs any, live in
# tests/sanitizers/.
set -euo pipefail
cd "$(dirname "$0")/.."

run_sanitized() {
    local dir=$1 sanitizers=$2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DGROWLSMITH_SANITIZE="$sanitizers" -DGROWLSMITH_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$dir" --target GrowlsmithTests GrowlsmithRealtimeTests
    echo "== GoogleTest cases under -fsanitize=$sanitizers"
    "$dir/tests/GrowlsmithTests" --gtest_brief=1
    # The audio callback against a second thread that changes its bank.
    "$dir/tests/GrowlsmithRealtimeTests" --gtest_brief=1
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/sanitizers/ubsan.supp"
# The suite drives the audio callback by hand; no device of the machine's.
export ALSA_CONFIG_PATH="$PWD/tests/sanitizers/no-audio-devices.conf"
export JACK_NO_START_SERVER=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

run_sanitized build-asan address,undefined
run_sanitized build-tsan thread
