#!/usr/bin/env bash
# Drives the real Growlsmith executable on a private Xvfb display the way a
# person would: the native open and save dialogs (zenity), the buttons, the
# message boxes, and the window's close button. Screenshots of every step are
# kept in the artefact folder.
#
# usage: e2e_test.sh GROWLSMITH GROWLSMITH_CLI SEND_CLOSE_REQUEST ARTEFACT_DIR
set -euo pipefail

app=$1
cli=$2
send_close_request=$3
artefacts=$4

# shellcheck source=../lib/x11.sh
source "$(dirname "$0")/../lib/x11.sh"
run_on_private_display GROWLSMITH_E2E_DISPLAY "$0" "$@"

rm -rf "$artefacts"
mkdir -p "$artefacts"
work=$(mktemp -d)
export HOME="$work/home" # zenity and GTK keep their state here, not in the user's home
mkdir -p "$HOME"
app_pid=""
locked_folder=""

cleanup() {
    [ -n "$locked_folder" ] && { chattr -i "$locked_folder" 2>/dev/null || true; }
    [ -n "$locked_folder" ] && { chmod u+w "$locked_folder" 2>/dev/null || true; }
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill -9 "$app_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# A step that fails outside the checks still says where.
trap 'fail "line $LINENO: \"$BASH_COMMAND\" failed"' ERR

fail() {
    echo "FAIL: $*"
    import -window root "$artefacts/failure.png" 2>/dev/null || true
    [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log"
    exit 1
}

pass() {
    echo "ok: $*"
}

create_window_manager_atoms

# ---------------------------------------------------------------- the screen
window=""
unit=0

start_app() {
    "$app" >"$work/app.log" 2>&1 &
    app_pid=$!
    window=$(find_growlsmith_window "$app_pid") || fail "no Growlsmith window"
    local width
    width=$(xwininfo -id "$window" | awk '/^ *Width:/ { print $2 }')
    unit=$((width / 33)) # the screen's grid unit
    sleep 1
}

# The centre of a grid cell (x, y, width, height in grid units), in window pixels.
cell_centre() {
    echo "$(( ($1 * 2 + $3) * unit / 2 )) $(( ($2 * 2 + $4) * unit / 2 ))"
}

click_cell() {
    local position
    position=$(cell_centre "$@")
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $position click 1
    sleep 0.7
}

open_button="1 3 3 1"
detect_button="17 3 3 1"
generate_button="1 5 3 1"
generation_mode_box="4 5 9 1"
save_button="13 5 3 1"
playback_source_button="20 10 3 1"
play_button="26 10 3 1"

shot() {
    import -window "$window" "$artefacts/$1.png"
}

# Columns of a display's band (display at grid row $2) that are bright from
# its top to its bottom: region markers. Rows are sampled every 10 % of the band.
full_height_columns() {
    local image=$1 display_row=$2
    local top=$(( (display_row + 1) * unit + 2 )) bottom=$(( (display_row + 9) * unit - 2 ))
    local left=$unit right=$((32 * unit))
    convert "$image" -crop "$((right - left))x$((bottom - top))+$left+$top" +repage \
        -colorspace Gray -threshold 70% -scale "$((right - left))x10!" -threshold 99% \
        -scale "$((right - left))x1!" -threshold 99% -format "%[fx:int(mean*w+0.5)]" info:
}

# Bright pixels in a display's band away from its centre line: a trace.
trace_pixels() {
    local image=$1 display_row=$2
    local top=$(( (display_row + 1) * unit )) height=$(( 3 * unit ))
    convert "$image" -crop "$((31 * unit))x$height+$unit+$top" +repage -colorspace Gray \
        -threshold 50% -format "%[fx:int(mean*w*h)]" info:
}

region_differs() {
    local a=$1 b=$2 x y w h
    read -r x y w h <<<"$3"
    local ax=$((x * unit)) ay=$((y * unit)) aw=$((w * unit)) ah=$((h * unit))
    convert "$a" -crop "${aw}x${ah}+${ax}+${ay}" +repage "$work/crop-a.png"
    convert "$b" -crop "${aw}x${ah}+${ax}+${ay}" +repage "$work/crop-b.png"
    local difference
    difference=$(compare -metric AE "$work/crop-a.png" "$work/crop-b.png" null: 2>&1 || true)
    [ "${difference%%.*}" -gt 20 ]
}

# ------------------------------------------------------------ the dialogs
# Types a full path into the zenity dialog with this title and accepts it; a
# save dialog's name field is cleared first.
answer_file_dialog() {
    local title=$1 path=$2 dialog
    dialog=$(timeout 30 xdotool search --sync --onlyvisible --name "$title" | head -n 1) || fail "no \"$title\" dialog"
    sleep 2.5 # GTK takes a moment before it listens to keys
    xdotool windowfocus --sync "$dialog"
    sleep 0.3
    [[ $title == Save* ]] && xdotool key ctrl+a
    # In an open dialog the first "/" brings up the location field, which
    # takes a moment to listen; the rest of the path goes there.
    xdotool type --delay 25 "${path:0:1}"
    sleep 0.7
    xdotool type --delay 25 "${path:1}"
    sleep 0.5
    xdotool key Return
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "the \"$title\" dialog did not close"
}

# Waits for the message box with this title, screenshots it, and presses OK.
acknowledge_box() {
    local title=$1 name=$2 box=""
    for _ in $(seq 1 150); do
        box=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)
        [ -n "$box" ] && break
        sleep 0.1
    done
    [ -n "$box" ] || fail "no \"$title\" message box"
    sleep 0.5
    import -window root "$artefacts/$name.png"
    xdotool windowfocus --sync "$box" key Return 2>/dev/null || xdotool key Return
    sleep 0.5
}

# Closes the window and expects the process to end cleanly within $2
# seconds. JUCE drops a close that arrives while it is still winding up a
# native dialog, so, like a person, the test clicks close again each second.
quit_and_expect_clean_exit() {
    local seconds=${2:-10} started=$SECONDS
    "$send_close_request" "$window" || fail "could not send the close request"
    for tick in $(seq 1 $((seconds * 10))); do
        kill -0 "$app_pid" 2>/dev/null || break
        # The window may be gone already while a save finishes.
        if [ $((tick % 10)) = 0 ]; then "$send_close_request" "$window" 2>/dev/null || true; fi
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "still running $seconds s after closing the window $1"
    local status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" = 0 ] || fail "exit status $status after $1"
    pass "closing the window $1 quits with status 0 after $((SECONDS - started)) s"
}

frames_of() {
    soxi -s "$1" 2>/dev/null
}

# ------------------------------------------------------------------ the run
input="$work/engine.wav"
sox -n -r 48000 -c 2 -b 16 "$input" synth 2 sine 40 sine 80 remix 1,2v0.4 2,1v0.4 gain -3 2>/dev/null \
    || fail "sox could not make the input"

start_app
shot 01-start

click_cell $open_button
answer_file_dialog "Select a Wave file to play" "$input"
sleep 1
shot 02-opened
[ "$(trace_pixels "$artefacts/02-opened.png" 12)" -gt 500 ] || fail "no source trace after Open"
pass "Open shows the source trace"

click_cell $detect_button
shot 03-detected
markers=$(full_height_columns "$artefacts/03-detected.png" 12)
[ "$markers" -ge 40 ] || fail "only $markers region markers after Detect"
pass "Detect draws $markers marker columns"

click_cell $generate_button
shot 04-flat
[ "$(trace_pixels "$artefacts/04-flat.png" 23)" -gt 500 ] || fail "no output trace after Generate"
[ "$(full_height_columns "$artefacts/04-flat.png" 23)" -ge 40 ] || fail "no cycle markers after Generate"
pass "Generate (Flat) draws the output and its cycles"

saved="$work/saved"
click_cell $save_button
answer_file_dialog "Save processed file as" "$saved"
acknowledge_box Saved 05-saved-box
[ -f "$saved.wav" ] || fail "Save wrote no $saved.wav"
[ "$(soxi -e "$saved.wav" 2>/dev/null)" = "Floating Point PCM" ] && [ "$(soxi -b "$saved.wav" 2>/dev/null)" = 32 ] \
    || fail "not 32-bit float: $(soxi "$saved.wav" 2>&1)"
[ "$(soxi -r "$saved.wav" 2>/dev/null)" = 48000 ] && [ "$(soxi -c "$saved.wav" 2>/dev/null)" = 2 ] || fail "wrong rate or channels"
"$cli" render "$input" "$work/cli.wav" >/dev/null || fail "growlsmith-cli render failed"
cmp -s "$saved.wav" "$work/cli.wav" || fail "the saved file differs from growlsmith-cli render --mode flat"
pass "Save writes 32-bit float at 48000 Hz, 2 channels, the same file as growlsmith-cli render"

xdotool mousemove --window "$window" $(cell_centre $generation_mode_box) click 1
sleep 0.7
xdotool key Down Return
sleep 0.5
click_cell $generate_button
shot 06-random
region_differs "$artefacts/04-flat.png" "$artefacts/06-random.png" "1 24 31 8" || fail "Random Regions changed nothing"
pass "Generate (Random Regions) replaces the output"

click_cell $play_button
shot 07-playing
region_differs "$artefacts/06-random.png" "$artefacts/07-playing.png" "$play_button" || fail "Play did not turn into Stop"
sleep 1
click_cell $play_button
shot 08-stopped
region_differs "$artefacts/07-playing.png" "$artefacts/08-stopped.png" "$play_button" || fail "Stop did not turn back into Play"
click_cell $playback_source_button
shot 09-output-selected
region_differs "$artefacts/08-stopped.png" "$artefacts/09-output-selected.png" "$playback_source_button" \
    || fail "Source did not turn into Output"
pass "Play/Stop and Source/Output change their texts"

# A folder that refuses new files, even to root: the save fails, and says so.
locked_folder="$work/locked"
mkdir -p "$locked_folder"
chmod a-w "$locked_folder"
chattr +i "$locked_folder" 2>/dev/null || true
if touch "$locked_folder/probe" 2>/dev/null; then
    rm -f "$locked_folder/probe"
    echo "skipped: cannot make a read-only folder here"
else
    click_cell $save_button
    answer_file_dialog "Save processed file as" "$locked_folder/denied.wav"
    acknowledge_box Error 10-error-box
    [ -z "$(ls -A "$locked_folder")" ] || fail "a failed save left files behind: $(ls -A "$locked_folder")"
    pass "saving into a read-only folder shows Error and leaves nothing"
fi

click_cell $playback_source_button # back to the source
click_cell $play_button
quit_and_expect_clean_exit "while playing"

# A long save still running when the window closes is finished, not cut.
long_input="$work/long.wav"
sox -n -r 48000 -c 2 -b 16 "$long_input" synth 300 sine 40 sine 80 remix 1,2v0.4 2,1v0.4 gain -3 2>/dev/null
start_app
click_cell $open_button
answer_file_dialog "Select a Wave file to play" "$long_input"
sleep 2
click_cell $detect_button
sleep 2
click_cell $generate_button
sleep 2
click_cell $save_button
answer_file_dialog "Save processed file as" "$work/long-out.wav"
# Close the moment the dialog is gone, before its answer has reached the
# app: the confirmed save must still start, and finish before the exit.
quit_and_expect_clean_exit "during a long save" 120
[ -f "$work/long-out.wav" ] || fail "the long save left no file"
"$cli" render "$long_input" "$work/long-cli.wav" >/dev/null
[ "$(frames_of "$work/long-out.wav")" = "$(frames_of "$work/long-cli.wav")" ] \
    || fail "the long save is cut short: $(frames_of "$work/long-out.wav") of $(frames_of "$work/long-cli.wav") frames"
pass "quitting during a long save finishes the file ($(frames_of "$work/long-out.wav") frames)"
