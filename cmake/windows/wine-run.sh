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
# No Wine helper may ask a question, install anything, or put the Start-menu
# entries an installer makes into the desktop of the user running the tests.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}

# Whether the prefix's Wine server runs: it works in a folder named after the
# prefix's device and inode.
server_runs() {
    local server cwd
    server=server-$(printf '%x-%x' "$(stat -c %d "$prefix")" "$(stat -c %i "$prefix")")
    for cwd in /proc/[0-9]*/cwd; do
        [[ $(readlink "$cwd" 2>/dev/null) == */"$server" ]] && return 0
    done
    return 1
}

# Wine's server and services outlive the commands that start them: none may
# inherit the lock (descriptor 9), or no other run would ever get it.
mkdir -p "$(dirname "$prefix")"
{
    flock 9
    if [ ! -e "$prefix/.growlsmith-ready" ]; then
        wineboot -i >/dev/null 2>&1 9>&-
        touch "$prefix/.growlsmith-ready"
    fi
    # The first program of a server also starts Wine's background services,
    # which would keep that program's output open long after it exits: they
    # are started here, on nothing a caller reads. The server is kept for two
    # minutes after its last program, so that each start is quick.
    if ! server_runs; then
        wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
    fi
    wineserver -p120 >/dev/null 2>&1 9>&- || true
} 9>"$prefix.lock"

exec wine "$@"
