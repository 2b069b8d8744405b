#!/usr/bin/env bash
# The README's line for spreading banks over machines with GNU parallel,
# run as written but on this machine alone (two jobs), over two ramps: each
# ramp's bank lands in a folder of its own, whole, and the ramps stay.
# usage: parallel_banks_test.sh README GROWLSMITH_CLI MAKE_ENGINE_RECORDING
set -euo pipefail
readme=$1
cli=$2
make_recording=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v parallel >/dev/null || { echo "FAIL: GNU parallel is missing (scripts/setup.sh installs it)"; exit 1; }

line=$(grep -m 1 '^parallel --sshlogin ' "$readme") || { echo "FAIL: no parallel line in $readme"; exit 1; }
here_only=$(sed 's|--sshlogin [^ ]*|--sshlogin 2/:|' <<<"$line")

mkdir "$work/ramps" "$work/bin"
ln -s "$(realpath "$cli")" "$work/bin/growlsmith-cli"
for name in first second; do
    # A V8 from 800 to 7200 rpm and back, slowly enough to hold every RPM of
    # the README's range within 2.5 % for a few firings.
    "$make_recording" --sweep "$work/ramps/$name.wav" 800 7200 14 1 14 8 >/dev/null
done

(cd "$work" && PATH="$work/bin:$PATH" bash -c "$here_only" >"$work/stdout" 2>"$work/stderr") \
    || { echo "FAIL: the README's parallel line failed:"; cat "$work/stderr"; exit 1; }

status=0
for name in first second; do
    bank=$work/banks/$name
    [ -f "$work/ramps/$name.wav" ] || { echo "FAIL: ramps/$name.wav is gone"; status=1; }
    [ -f "$bank/$name.bank.json" ] && [ -f "$bank/$name.cycles.csv" ] || { echo "FAIL: no bank of $name in $bank"; status=1; continue; }
    loops=$(ls "$bank" | grep -c "^${name}_[0-9]*rpm\.wav$" || true)
    [ "$loops" -eq 13 ] || { echo "FAIL: $bank holds $loops loops, not 13"; status=1; }
    [ "$(grep -o '"rpm":' "$bank/$name.bank.json" | wc -l)" -eq 13 ] || { echo "FAIL: $name.bank.json lists other loops"; status=1; }
done
[ $status -eq 0 ] && echo "the README's parallel line made both banks, 13 loops each"
exit $status
