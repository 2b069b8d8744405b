#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own, for the cross
# build's tests: ctest's emulator, `wine-run.sh PREFIX PROGRAM.exe ARGS...`.
#
# The prefix is made once (by whichever run comes first, the others wait),
# and a wineserver is kept running so that each later start costs a fraction
# of a second. Wine's own chatter is off; the program's output is its own.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Wine helper may ask a question or install anything.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# Wine's server and services outlive the commands that start them: none may
# inherit the lock (descriptor 9), or no other run would ever get it.
mkdir -p "$(dirname "$prefix")"
{
    flock 9
    if [ ! -e "$prefix/.growlsmith-ready" ]; then
        wineboot -i >/dev/null 2>&1 9>&-
        # The first program started in a prefix also starts Wine's background
        # services, which would keep that program's output open after it
        # exits: start them here, on nothing a caller reads.
        wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
        touch "$prefix/.growlsmith-ready"
    fi
    # Kept for two minutes after its last program, so that each start is quick.
    wineserver -p120 >/dev/null 2>&1 9>&- || true
} 9>"$prefix.lock"

exec wine "$@"
