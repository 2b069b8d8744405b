# Shared by the scripts that put the real app on a private X display.

# Runs the calling script again inside its own Xvfb display, unless it is
# already running in one. usage: run_on_private_display MARKER_VARIABLE "$0" "$@"
run_on_private_display() {
    local marker=$1
    shift
    if [ -z "${!marker:-}" ]; then
        export "$marker"=1
        exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1100x24 -noreset" "$@"
    fi
}

# JUCE looks the window-manager atoms up without creating them; on a bare
# Xvfb they do not exist yet, and its windows would ignore WM_DELETE_WINDOW.
create_window_manager_atoms() {
    local atom
    for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
        _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_ICON; do
        xprop -root -f "$atom" 8s -set "$atom" x
    done
}

# Prints the id of the app's window once it is shown and stays: JUCE replaces
# a window's first native peer while it sets itself up, so one found that
# early may already be gone. Fails, saying why on stderr, when the app exits
# first or no window shows within 30 s.
# usage: find_window_titled APP_PID TITLE_REGEX
find_window_titled() {
    local app_pid=$1 title=$2 window
    for _ in $(seq 1 300); do
        window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1 || true)
        if [ -n "$window" ] && xwininfo -id "$window" >/dev/null 2>&1; then
            echo "$window"
            return 0
        fi
        kill -0 "$app_pid" 2>/dev/null || { echo "the app exited before showing its window" >&2; return 1; }
        sleep 0.1
    done
    echo "no window titled $title within 30 s" >&2
    return 1
}

# The main app's window. usage: find_growlsmith_window APP_PID
find_growlsmith_window() {
    find_window_titled "$1" '^Growlsmith$'
}

# Sends the window the close request a window manager's close button sends,
# and fails unless the app then exits with status 0 within 10 s.
# usage: close_and_expect_clean_exit SEND_CLOSE_REQUEST WINDOW (app_pid set)
close_and_expect_clean_exit() {
    local send_close_request=$1 window=$2 status=0
    "$send_close_request" "$window" || fail "could not send the close request"

    for _ in $(seq 1 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the app is still running 10 s after its window was closed"

    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" = 0 ] || fail "the app exited with status $status after its window was closed"
    echo "ok: closing the window quit the app with status 0"
}

# A work folder for a script that starts the app: sets workdir and app_pid
# (for the caller to fill), and on exit kills the app if it still runs and
# removes the folder. fail MESSAGE prints FAIL, the app's log if any, and exits.
use_app_workdir() {
    workdir=$(mktemp -d)
    app_pid=""
    trap 'if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill -9 "$app_pid" 2>/dev/null || true; fi; rm -rf "$workdir"' EXIT
}

fail() {
    echo "FAIL: $*"
    [ -f "$workdir/app.log" ] && sed 's/^/  app: /' "$workdir/app.log"
    exit 1
}
