#!/usr/bin/env bash
# Both windows of the Windows build, under Wine on a private Xvfb display, as
# a person would use them:
#   - Growlsmith opens a recording named on its command line by a Windows
#     path (drive letter, backslashes, a name beyond ASCII) and draws it;
#   - it opens another through Wine's file dialog and draws that;
#   - Growlsmith Bank tracks a ramp named on its command line and draws its
#     track and its loops;
#   - each quits with status 0 when its window is closed.
# Screenshots of every step are kept in ARTEFACT_DIR.
#
# usage: windows_under_wine_test.sh WINE_RUN GROWLSMITH_EXE GROWLSMITH_BANK_EXE
#            MAKE_ENGINE_RECORDING SEND_CLOSE_REQUEST BANK_WINDOW_CHECK ARTEFACT_DIR
set -euo pipefail

wine_run=$(realpath "$1")
app=$(realpath "$2")
bank_app=$(realpath "$3")
make_recording=$(realpath "$4")
send_close_request=$(realpath "$5")
bank_check=$(realpath "$6")
artefacts=$(realpath -m "$7")

# shellcheck source=../lib/x11.sh
source "$(dirname "$0")/../lib/x11.sh"
run_on_private_display GROWLSMITH_WINE_WINDOWS_TEST_DISPLAY "$0" "$@"

rm -rf "$artefacts"
mkdir -p "$artefacts"
use_app_workdir
# The prefix's Wine server goes with the folder.
trap 'if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill -9 "$app_pid" 2>/dev/null || true; fi
      WINEPREFIX=$workdir/wine wineserver -k 2>/dev/null || true; rm -rf "$workdir"' EXIT
# Wine reads its command line and file names in the locale's encoding.
export LC_ALL=C.UTF-8
# A prefix of this display's own: Wine's desktop process stays with the
# display it first met.
prefix=$workdir/wine

fail() {
    echo "FAIL: $*"
    import -window root "$artefacts/failure.png" 2>/dev/null || true
    [ -f "$workdir/app.log" ] && sed 's/^/  app: /' "$workdir/app.log"
    exit 1
}

pass() {
    echo "ok: $*"
}

# The Windows path of a file here: Wine shows the Linux root as drive Z:.
windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

start() { # EXE ARGS...: the program under Wine, its pid in app_pid
    "$wine_run" "$prefix" "$@" >"$workdir/app.log" 2>&1 &
    app_pid=$!
}

shot() {
    import -window "$window" "$artefacts/$1.png"
}

# Bright pixels in a band of the main screen's display at grid row $2: a
# trace, as the Linux end-to-end test counts it.
trace_pixels() {
    local image=$1 display_row=$2 unit
    unit=$(($(identify -format %w "$image") / 33))
    local top=$(((display_row + 1) * unit)) height=$((3 * unit))
    convert "$image" -crop "$((31 * unit))x$height+$unit+$top" +repage -colorspace Gray \
        -threshold 50% -format "%[fx:int(mean*w*h)]" info:
}

# Pixels of the on-load track's orange, as TrackPainter draws it.
track_pixels() {
    convert "$1" -alpha off -fuzz 8% -fill white -opaque '#ff8a3d' -fill black +opaque white \
        -colorspace Gray -format "%[fx:int(mean*w*h)]" info:
}

# Waits up to SECONDS for a screenshot whose COUNTER (a function of the
# image) exceeds AT_LEAST; the last one is kept as NAME.
wait_for_picture() {
    local name=$1 counter=$2 at_least=$3 seconds=$4 count=0
    for _ in $(seq 1 "$seconds"); do
        shot "$name"
        count=$("$counter" "$artefacts/$name.png")
        [ "$count" -gt "$at_least" ] && { echo "$count"; return 0; }
        kill -0 "$app_pid" 2>/dev/null || fail "the program exited while $name was awaited"
        sleep 1
    done
    echo "$count"
    return 1
}

source_trace() { trace_pixels "$1" 12; }

create_window_manager_atoms

# ------------------------------------------------ Growlsmith, given a file
recording="$workdir/Ölmotor ä.wav"
"$make_recording" "$recording" 2 >/dev/null
start "$app" "$(windows_path "$recording")"
window=$(find_growlsmith_window "$app_pid") || fail "no Growlsmith window"
pass "Growlsmith shows its window ($(xwininfo -id "$window" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w "x" h }'))"
pixels=$(wait_for_picture 1-opened-from-command-line source_trace 500 30) \
    || fail "no source trace of $(windows_path "$recording") after 30 s ($pixels bright pixels)"
pass "the recording named on the command line, $(windows_path "$recording"), is drawn ($pixels bright pixels)"

# ------------------------------------------------ and through the dialog
other="$workdir/other take.wav"
sox -n -r 48000 -c 2 -b 16 "$other" synth 2 sine 40 sine 80 remix 1,2v0.4 2,1v0.4 gain -3 2>/dev/null
unit=$(($(xwininfo -id "$window" | awk '/^ *Width:/ { print $2 }') / 33))
xdotool mousemove --window "$window" $((5 * unit / 2)) $((7 * unit / 2)) click 1 # Open
dialog=$(timeout 30 xdotool search --sync --onlyvisible --name "Select a Wave file to play" | head -n 1) \
    || fail "no open dialog after clicking Open"
sleep 1
import -window root "$artefacts/2-open-dialog.png"
# Wine's dialog, its file name field a line above its bottom edge.
read -r dialog_width dialog_height < <(xwininfo -id "$dialog" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w, h }')
xdotool mousemove --window "$dialog" $((dialog_width / 2)) $((dialog_height - 43)) click 1
sleep 0.3
xdotool type --delay 20 "$(windows_path "$other")"
xdotool key Return
for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name "Select a Wave file to play" >/dev/null 2>&1 || break
    sleep 0.1
done
xdotool search --onlyvisible --name "Select a Wave file to play" >/dev/null 2>&1 && fail "the open dialog did not close"

# The name beside Open, against what it said of the first recording.
label_changed() {
    convert "$artefacts/1-opened-from-command-line.png" "$1" -compose difference -composite \
        -crop "$((12 * unit))x$unit+$((4 * unit))+$((3 * unit))" +repage -colorspace Gray -threshold 10% -format "%[fx:int(mean*w*h)]" info:
}
pixels=$(wait_for_picture 3-opened-through-dialog label_changed 20 20) || fail "the name beside Open did not change after the dialog"
pixels=$(source_trace "$artefacts/3-opened-through-dialog.png")
[ "$pixels" -gt 500 ] || fail "no source trace after opening through the dialog ($pixels bright pixels)"
pass "Wine's file dialog opened $(windows_path "$other"), and it is drawn ($pixels bright pixels)"

close_and_expect_clean_exit "$send_close_request" "$window"

# ------------------------------------------------ Growlsmith Bank
ramp="$workdir/ramp.wav"
"$make_recording" --sweep "$ramp" 800 7000 12 2 6 4 >/dev/null
start "$bank_app" "$(windows_path "$ramp")"
window=$(find_window_titled "$app_pid" '^Growlsmith Bank') || fail "no Growlsmith Bank window"
pass "Growlsmith Bank shows its window"
for _ in $(seq 1 900); do
    [ "$(xdotool getwindowname "$window" 2>/dev/null || true)" = "Growlsmith Bank - ramp.wav" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "Growlsmith Bank exited while making the bank"
    sleep 0.1
done
[ "$(xdotool getwindowname "$window")" = "Growlsmith Bank - ramp.wav" ] || fail "the bank was not shown within 90 s"
track_counter() { track_pixels "$1"; }
pixels=$(wait_for_picture 4-bank-tracked track_counter 2000 20) || fail "no tracked speed drawn ($pixels orange pixels)"
read -r band_x band_y band_width < <("$bank_check" band "$artefacts/4-bank-tracked.png") || fail "no loop band on the track"
pass "the ramp is tracked and drawn ($pixels pixels of its track), its widest loop band $band_width pixels wide at ($band_x, $band_y)"

close_and_expect_clean_exit "$send_close_request" "$window"
echo "PASS"
