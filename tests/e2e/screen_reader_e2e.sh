#!/usr/bin/env bash
# Runs the program under a virtual X server, Openbox and a session bus with the accessibility
# bus switched on, as a screen reader does, and drives it with real input events:
#  - the reader sees a frame "Tavrel" with a progress bar "Progress", and a Decompress button
#    whose description and tooltip say where decompressing is done; clicking it changes nothing;
#  - Escape during a long Compress cancels it: the window reads as busy while the run works and
#    not after it; no box opens, the old output is as it was with nothing left beside it, the
#    input is let go, and the window stays and runs the next Compress to "Done".
# Usage: screen_reader_e2e.sh PROGRAM SCREEN_READER
set -euo pipefail

program=$(realpath "$1")
reader=$(realpath "$2")
if [ -z "${TAVREL_E2E_STARTED:-}" ]; then
    # Another virtual server may grab the same display number at the same moment: when the
    # test did not even start, try again from another number.
    TAVREL_E2E_STARTED=$(mktemp)
    export TAVREL_E2E_STARTED
    trap 'rm -f "$TAVREL_E2E_STARTED"' EXIT
    for _ in 1 2 3; do
        rm -f "$TAVREL_E2E_STARTED"
        status=0
        timeout 110 xvfb-run -a -n $((100 + RANDOM % 900)) -s "-noreset -screen 0 1280x1024x24" \
            dbus-run-session -- "$0" "$program" "$reader" || status=$?
        [ -e "$TAVREL_E2E_STARTED" ] && exit "$status"
        echo "screen_reader_e2e: the virtual X server did not start; trying again" >&2
    done
    exit 1
fi
touch "$TAVREL_E2E_STARTED"
export QT_QPA_PLATFORM=xcb

work=$(mktemp -d)
pid=
main=
window_manager=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    if [ -n "$window_manager" ]; then
        kill "$window_manager" 2>/dev/null || true
        wait "$window_manager" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "screen_reader_e2e: $*" >&2
    exit 1
}

# shellcheck source=helpers.sh
source "$(dirname "$0")/helpers.sh"

read_window() {
    "$reader" "$pid" "$1"
}

# The edit boxes and buttons of the main window are at these places.
edit1=(180 18)
edit2=(180 42)
compress=(45 84)
decompress=(125 84)
exit_button=(293 84)

mkdir "$work/openbox" "$work/long"
managed() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
HOME="$work/openbox" XDG_CONFIG_HOME="$work/openbox" XDG_CACHE_HOME="$work/openbox" \
    openbox --sm-disable >>"$work/openbox/log" 2>&1 &
window_manager=$!
wait_for "the window manager" 20 managed
# This is what a screen reader does as it starts: programs started from now on serve AT-SPI.
dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

(cd "$work" && exec "$program") &
pid=$!
wait_for "the main window" 20 eval 'main=$(main_window)'
expected_labels="labels: Input file | Output file | File size: | Binary length: | Compressed length:"
what=$(read_window what)
[ "$what" = "window: frame 'Tavrel'
bar: progress bar 'Progress'
decompress: 'Decompressing is done on the command line: tavrel-cli decompress'
$expected_labels" ] || fail "the screen reader reads: $what"

# --- The pointer rests on Decompress: its tooltip says the same; a click on it changes nothing.
xdotool mousemove --sync --window "$main" "${decompress[@]}"
wait_for "the tooltip" 10 eval '[ "$(read_window tooltip)" = "Decompressing is done on the command line: tavrel-cli decompress" ]'
click "${decompress[@]}"
sleep 0.5  # gives a click time to act, which would be the fault: there is nothing to poll for
[ "$(read_window what | tail -n 1)" = "$expected_labels" ] || fail "Decompress changed the labels: $(read_window what)"
! box_shown || fail "Decompress opened a window"

# --- Escape cancels a long run (a sparse input whose measuring takes long) over an old output
truncate -s 1T "$work/long/in.bin"
printf 'the old output\r\n' >"$work/long/out.txt"
before=$(ls -la --time-style=+ "$work/long")
type_into "${edit1[@]}" "$work/long/in.bin"
type_into "${edit2[@]}" "$work/long/out.txt"
click "${compress[@]}"
wait_for "the run to lock its input" 20 eval "! flock -n '$work/long/in.bin' true"
[ "$(read_window busy)" = busy ] || fail "the window does not read as busy while Compress runs"
xdotool key --clearmodifiers Escape
wait_for "Escape to end the run" 10 flock -n "$work/long/in.bin" true
wait_for "the window to read as idle" 10 eval '[ "$(read_window busy)" = idle ]'
sleep 0.5  # gives a box time to open, which would be the fault: there is nothing to poll for
! box_shown || fail "a box opened for the cancel"
[ "$(main_window)" = "$main" ] || fail "the window went with the cancel"
[ "$(cat "$work/long/out.txt")" = "$(printf 'the old output\r')" ] || fail "the cancel changed the old output"
[ "$(ls -la --time-style=+ "$work/long")" = "$before" ] || fail "the cancel changed the folder: $(ls -la "$work/long")"

# --- The window runs the next command as usual
head -c 12 /dev/zero >"$work/in.bin"
type_into "${edit1[@]}" "$work/in.bin"
type_into "${edit2[@]}" "$work/long/out.txt"
click "${compress[@]}"
wait_for "the \"Done\" box" 20 box_shown
xdotool key --clearmodifiers Return
wait_for "the box to close" 10 eval '! box_shown'
[ "$(tr -d '\r\n' <"$work/long/out.txt")" = "$(printf '8ab%.0s' $(seq 11))8a" ] ||
    fail "the run after the cancel wrote: $(xxd "$work/long/out.txt")"
click "${exit_button[@]}"
wait_for "the program to end" 10 eval '! running "$pid"'
wait "$pid" || fail "the program exited with status $?"
pid=
echo "screen_reader_e2e: ok"
