#!/usr/bin/env bash
# Runs the program under a virtual X server, Openbox and a session bus with the accessibility
# bus switched on, fills its path boxes as a user does, with real input events, and reads the
# labels as a screen reader does:
#  - "~/in.bin" and "~/out.txt" typed into the boxes name files in the home folder: Compress
#    reads and writes there and the labels show the lengths; once the current folder holds a
#    folder named "~", the next Compress of the same texts reads and writes in that folder;
#  - a file dropped from another program on the input box shows "File size:" with its size, as
#    after a browse; so does a file whose name is not UTF-8 (Latin-1), whose path the box then
#    holds for Compress, and a file:// URL naming the host "localhost", whose path the box holds.
# Usage: path_boxes_e2e.sh PROGRAM SCREEN_READER DRAG_SOURCE
set -euo pipefail

program=$(realpath "$1")
reader=$(realpath "$2")
drag_source=$(realpath "$3")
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
            dbus-run-session -- "$0" "$program" "$reader" "$drag_source" || status=$?
        [ -e "$TAVREL_E2E_STARTED" ] && exit "$status"
        echo "path_boxes_e2e: the virtual X server did not start; trying again" >&2
    done
    exit 1
fi
touch "$TAVREL_E2E_STARTED"
export QT_QPA_PLATFORM=xcb

work=$(mktemp -d)
pid=
main=
drag_sources=()

fail() {
    echo "path_boxes_e2e: $*" >&2
    exit 1
}

# shellcheck source=helpers.sh
source "$(dirname "$0")/helpers.sh"

# The program, the drag sources and the window manager all carry the test's mark.
cleanup() {
    end_leftovers
    rm -rf "$work"
}
trap cleanup EXIT

# Starts the program in folder $1 and waits for its window.
start() {
    (cd "$1" && exec "$program") &
    pid=$!
    wait_for "the main window" 20 eval 'main=$(main_window)'
    xdotool windowactivate --sync "$main"
}

# Clicks Compress and dismisses the box that opens: the output written tells how the run went.
compress_and_dismiss() {
    click "${compress[@]}"
    wait_for "the box" 20 box_shown
    xdotool key --clearmodifiers Return
    wait_for "the box to close" 10 eval '! box_shown'
}

# Fails unless the screen reader reads the window's labels as $1 within 10 seconds.
labels_read() {
    local deadline=$((SECONDS + 10)) read
    until read=$("$reader" "$pid" what | tail -n 1) && [ "$read" = "labels: $1" ]; do
        ((SECONDS < deadline)) || fail "the screen reader reads the $read, not: $1"
        sleep 0.2
    done
}

quit() {
    click "${exit_button[@]}"
    wait_for "the program to end" 10 eval '! running "$pid"'
    wait "$pid" || fail "the program exited with status $?"
    pid=
}

# The edit boxes and buttons of the main window are at these places.
edit1=(180 18)
edit2=(180 42)
compress=(45 84)
exit_button=(293 84)

mkdir "$work/openbox" "$work/home" "$work/cwd"
managed() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
HOME="$work/openbox" XDG_CONFIG_HOME="$work/openbox" XDG_CACHE_HOME="$work/openbox" \
    openbox --sm-disable >>"$work/openbox/log" 2>&1 &
wait_for "the window manager" 20 managed
dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

# --- "~/" names the home folder, then the folder "~" once the current folder holds one. The two
# inputs differ in size, so the labels tell which was read.
head -c 12 /dev/zero >"$work/home/in.bin"
HOME=$work/home start "$work/cwd"
# shellcheck disable=SC2088 # the text typed is the tilde itself, for the window to expand
type_into "${edit1[@]}" '~/in.bin'
# shellcheck disable=SC2088
type_into "${edit2[@]}" '~/out.txt'
compress_and_dismiss
cmp <(zero_tokens 12) "$work/home/out.txt" || fail "a run from ~/in.bin to ~/out.txt did not write the home folder's out.txt"
labels_read "Input file | Output file | File size: | Binary legth: 108 | Compressed length: 81 (27%)"
mkdir "$work/cwd/~"
head -c 24 /dev/zero >"$work/cwd/~/in.bin"
compress_and_dismiss
cmp <(zero_tokens 24) "$work/cwd/~/out.txt" || fail "with a folder ~ here, ~/out.txt is not that folder's out.txt"
cmp <(zero_tokens 12) "$work/home/out.txt" || fail "with a folder ~ here, the home folder's out.txt changed"
labels_read "Input file | Output file | File size: | Binary legth: 216 | Compressed length: 165 (25%)"
quit

# --- Drops on the input box show the dropped file's size. Each size differs from the one before,
# so a label left as it was does not pass.
head -c 12 /dev/zero >"$work/in.bin"
latin1=$work/$'caf\xe9.bin'
head -c 24 /dev/zero >"$latin1"
start "$work/cwd"
drop_file "$work/in.bin" "${edit1[@]}"
labels_read "Input file | Output file | File size: 12 bytes | Binary length: | Compressed length:"
drop_file "file://$work/caf%E9.bin" "${edit1[@]}"
labels_read "Input file | Output file | File size: 24 bytes | Binary length: | Compressed length:"
type_into "${edit2[@]}" "$work/out.txt"
compress_and_dismiss
cmp <(zero_tokens 24) "$work/out.txt" || fail "Compress of the dropped Latin-1 name wrote: $(xxd "$work/out.txt")"
labels_read "Input file | Output file | File size: 24 bytes | Binary legth: 216 | Compressed length: 165 (25%)"
drop_file "file://localhost$work/in.bin" "${edit1[@]}"
labels_read "Input file | Output file | File size: 12 bytes | Binary legth: 216 | Compressed length: 165 (25%)"
compress_and_dismiss
cmp <(zero_tokens 12) "$work/out.txt" || fail "Compress of the file dropped from localhost wrote: $(xxd "$work/out.txt")"
quit
echo "path_boxes_e2e: ok"
