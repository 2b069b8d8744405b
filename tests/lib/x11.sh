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
