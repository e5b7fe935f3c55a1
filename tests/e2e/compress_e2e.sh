#!/usr/bin/env bash
# Runs the program under a virtual X server and a window manager (openbox) as a user would,
# with real input events:
#  - starts it with Qt's own options, which must change nothing; picks the input in the file dialog,
#    runs Compress into the untouched output box, into /dev/full (whose box gives the system's
#    reason on a line of its own) and with both boxes untouched, then a real compression, and closes the window while the "Done" box is open; each box is modal to the main
#    window, stays above it when the main window is clicked, is centred on the screen by its frame
#    and is wide enough for its caption; the busy pointer shows during a run but not while "Done" is
#    open, the input stays locked until "Done" is dismissed; the configuration folder and the
#    current folder stay empty;
#  - closes the window from the window manager while an error box is open: it closes once the
#    box is dismissed;
#  - closes the window during a long run: the program ends, the old output is as it was;
#  - drops files from another program on the path boxes, and a path longer than the screen
#    can show on the output box; the process is gone within 200 ms of Exit;
#  - the progress bar makes one sweep: it is a tenth full after measuring and empty before "Done";
#  - at scales of 1, 1.5 and 2 on a large and on a small (800x600) screen, checks that the whole
#    frame is on the screen, with its top-left corner at 664,420 where it fits, and closes the
#    window from the title bar;
#  - without a window manager, checks that the window is at 664,420 and that a click on it while
#    "Done" is open leaves the keyboard to the box.
# Usage: compress_e2e.sh PROGRAM X_WINDOW_TOOL DRAG_SOURCE
set -euo pipefail

program=$(realpath "$1")
x_tool=$(realpath "$2")
drag_source=$(realpath "$3")
if [ -z "${TAVREL_E2E_STARTED:-}" ]; then
    # Another virtual server may grab the same display number at the same moment: when the
    # test did not even start, try again from another number.
    TAVREL_E2E_STARTED=$(mktemp)
    export TAVREL_E2E_STARTED
    trap 'rm -f "$TAVREL_E2E_STARTED"' EXIT
    # Without -noreset the server would start over whenever its last client leaves, as happens
    # between two runs of the program, and refuse connections meanwhile.
    for _ in 1 2 3; do
        rm -f "$TAVREL_E2E_STARTED"
        status=0
        timeout 220 xvfb-run -a -n $((100 + RANDOM % 900)) -s "-noreset -screen 0 1280x1024x24 -screen 1 800x600x24 -screen 2 1280x1024x24" \
            "$0" "$program" "$x_tool" "$drag_source" || status=$?
        [ -e "$TAVREL_E2E_STARTED" ] && exit "$status"
        echo "compress_e2e: the virtual X server did not start; trying again" >&2
    done
    exit 1
fi
touch "$TAVREL_E2E_STARTED"

export QT_QPA_PLATFORM=xcb
large_screen=${DISPLAY%.*}.0
small_screen=${DISPLAY%.*}.1
bare_screen=${DISPLAY%.*}.2  # this screen has no window manager
export DISPLAY=$large_screen
title=$(basename "$program")  # the boxes' caption is the program's name, lower case after the first letter
title=${title%%.*}
title=${title:0:1}$(tr '[:upper:]' '[:lower:]' <<<"${title:1}")

work=$(mktemp -d)
pid=
drain=
drag_sources=()
window_managers=()
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    if [ -n "$drain" ]; then kill "$drain" 2>/dev/null || true; fi
    if [ ${#drag_sources[@]} -gt 0 ]; then kill "${drag_sources[@]}" 2>/dev/null || true; fi
    if [ ${#window_managers[@]} -gt 0 ]; then
        kill "${window_managers[@]}" 2>/dev/null || true
        wait "${window_managers[@]}" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "compress_e2e: $*" >&2
    exit 1
}

# shellcheck source=helpers.sh
source "$(dirname "$0")/helpers.sh"

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# Fails unless the program is gone within 200 ms of $1 (milliseconds since the epoch), when
# what $2 names happened; then checks that it ended well.
gone_within_200ms() {
    until ! running "$pid"; do
        (($(now_ms) - $1 <= 200)) || fail "the program still ran 200 ms after $2"
        sleep 0.01
    done
    ended 1
}

# Waits for the program to end on its own and checks that it ended well.
ended() {
    wait_for "the program to end" "$1" eval '! running "$pid"'
    wait "$pid" || fail "the program exited with status $?"
    pid=
}

# Prints the visible window captioned exactly $1 (xdotool matches without case), other than $2.
window_named() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        if [ "$id" != "${2:-}" ] && [ "$(xdotool getwindowname "$id")" = "$1" ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

found() {
    running "$pid" || fail "the program ended early"
    found_id=$(window_named "$@")
}

gone() {
    ! window_named "$@" >/dev/null
}

# Finds a visible window of the program other than the main window.
other_window() {
    local id
    running "$pid" || fail "the program ended early"
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        if [ "$id" != "$main" ]; then
            found_id=$id
            return 0
        fi
    done
    return 1
}

# Reads the client area of window $1 and the frame the window manager put around it into
# X Y WIDTH HEIGHT and LEFT RIGHT TOP BOTTOM.
read_frame() {
    read -r X Y WIDTH HEIGHT LEFT RIGHT TOP BOTTOM < <("$x_tool" frame "$1")
}

# Succeeds once window $1 has its frame, which the window manager tells when it has mapped it.
framed() {
    read_frame "$1"
    ((TOP > 0))
}

# Succeeds when window $1 is above window $2 in the window manager's stacking order.
above() {
    local order upper lower
    order=$("$x_tool" stacking)
    upper=$(grep -nx "$1" <<<"$order" | cut -d: -f1)
    lower=$(grep -nx "$2" <<<"$order" | cut -d: -f1)
    [[ -n $upper && -n $lower ]] && ((upper > lower))
}

# Box $1 is modal to the main window and stays above it when the main window is clicked.
box_stays_above() {
    local what=$2
    xprop -id "$1" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$main")\$" ||
        fail "the $what box is not the main window's transient: $(xprop -id "$1" WM_TRANSIENT_FOR)"
    xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL ||
        fail "the $what box is not modal: $(xprop -id "$1" _NET_WM_STATE)"
    above "$1" "$main" || fail "the $what box opened below the main window"
    click "${free_spot[@]}"
    sleep 0.3  # gives the window manager time to restack, which would be the fault: there is nothing to poll for
    above "$1" "$main" || fail "a click on the main window brought it above the $what box"
}

# Starts the program in folder $1 with the arguments that follow and waits for its window.
start() {
    local folder=$1
    shift
    (cd "$folder" && exec "$program" "$@") &
    pid=$!
    wait_for "the main window" 20 found Tavrel
    main=$found_id
    wait_for "the main window's frame" 10 framed "$main"
    xdotool windowactivate --sync "$main"
}

# Waits for a box captioned with the program's title and presses its default button.
dismiss_box() {
    wait_for "a box" 20 found "$title" "$main"
    local box=$found_id
    xdotool windowactivate --sync "$box"
    xdotool key --clearmodifiers Return
    wait_for "the box to close" 10 gone "$title" "$main"
}

# Prints the pointer's shape with the pointer at x y of window $1.
pointer_over() {
    xdotool mousemove --sync --window "$1" "$2" "$3"
    "$x_tool" pointer
}

# Opens the file dialog of the input box with "...", types name $1 if given, and confirms.
pick_input() {
    click "${button1[@]}"  # this is where "..." is, unless -reverse mirrored the window
    wait_for "the file dialog" 20 other_window
    local dialog=$found_id
    xdotool windowactivate --sync "$dialog"
    if [ -n "${1:-}" ]; then
        xdotool key --clearmodifiers ctrl+a
        xdotool type --delay 2 "$1"
    fi
    xdotool key --clearmodifiers Return
    wait_for "the file dialog to close" 10 eval '! other_window'
}

# The edit boxes, buttons and a free spot of the main window are at these places, at the scale of 1.
edit1=(180 18)
edit2=(180 42)
button1=(317 19)
compress=(45 84)
exit_button=(293 84)
free_spot=(200 150)

head -c 12 /dev/zero >"$work/in.bin"
zero_tokens 12 >"$work/expected.txt"
mkdir "$work/config" "$work/cwd" "$work/openbox"
export XDG_CONFIG_HOME=$work/config

# Each screen but the bare one gets a window manager, which has a home of its own.
managed() {
    xprop -display "$1" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
for screen in "$large_screen" "$small_screen"; do
    env DISPLAY="$screen" HOME="$work/openbox" XDG_CONFIG_HOME="$work/openbox" XDG_CACHE_HOME="$work/openbox" \
        openbox --sm-disable >>"$work/openbox/log" 2>&1 &
    window_managers+=("$!")
    wait_for "the window manager on $screen" 20 managed "$screen"
done

# --- This run tries Qt's options, the file dialog, the untouched boxes, a compression and a close
# while "Done" shows
start "$work/cwd" -qwindowtitle Hello -qwindowgeometry 500x300+10+10 -reverse
read_frame "$main"
[ "$((X - LEFT)) $((Y - TOP)) $WIDTH $HEIGHT" = "664 420 336 177" ] ||
    fail "the window is at $X,$Y ${WIDTH}x$HEIGHT in a frame of $LEFT $RIGHT $TOP $BOTTOM, not framed at 664,420"

pick_input "$work/in.bin"

type_into "${edit2[@]}" 'C:\'
click "${compress[@]}"
wait_for "the error box" 20 found "$title" "$main"
box_stays_above "$found_id" error
wait_for "the error box's frame" 10 framed "$found_id"
# Counts the bands of ink right of the box's icon, into bands: its lines of text and its buttons.
has_bands() {
    bands=$("$x_tool" bands "$found_id" 60 $((WIDTH - 80)))
    ((bands >= $1))
}
wait_for "the error box's text and button" 10 has_bands 2
one_line=$bands
dismiss_box  # the box says "Cannot create file "C:\". Is a directory."
# A box whose text leaves out the system's reason gives it on a second line, under the text.
type_into "${edit2[@]}" /dev/full
click "${compress[@]}"
wait_for "the \"Stream write error.\" box" 20 found "$title" "$main"
wait_for "its frame" 10 framed "$found_id"
wait_for "a second line in the \"Stream write error.\" box (it has $one_line bands of text and button, as one line)" 5 \
    has_bands $((one_line + 1))
((bands == one_line + 1)) || fail "the \"Stream write error.\" box has $bands bands of text and button, not $((one_line + 1))"
dismiss_box  # the box says "Stream write error." and "No space left on device."
type_into "${edit1[@]}" 'C:\'
click "${compress[@]}"
wait_for "the \"Input file does not exist!\" box" 20 found "$title" "$main"
box_stays_above "$found_id" "\"Input file does not exist!\""
dismiss_box  # the box says "Input file does not exist!"
[ -z "$(ls -A "$work/cwd")" ] || fail "the untouched boxes left $(ls -A "$work/cwd") in the current folder"

pick_input  # the dialog keeps the name picked before
type_into "${edit2[@]}" "$work/out.txt"
idle=$(pointer_over "$main" "${free_spot[@]}")
idle_in_box=$(pointer_over "$main" "${edit1[@]}")
click "${compress[@]}"
wait_for "the \"Done\" box" 20 found "$title" "$main"
box=$found_id
wait_for "the \"Done\" box's frame" 10 framed "$box"
# Openbox's default theme shows the caption "tavrel" whole over a client area 145 pixels wide
# or wider, and cuts it to "t…el" at 144 (measured).
((WIDTH >= 145)) || fail "the \"Done\" box is $WIDTH pixels wide, too narrow for its caption"
# Twice the frame's centre is compared with twice the screen's (1280x1024).
across=$(((X - LEFT) * 2 + LEFT + WIDTH + RIGHT))
down=$(((Y - TOP) * 2 + TOP + HEIGHT + BOTTOM))
((across >= 1279 && across <= 1281 && down >= 1023 && down <= 1025)) || fail "the \"Done\" box's frame is not centred: $X,$Y ${WIDTH}x$HEIGHT in a frame of $LEFT $RIGHT $TOP $BOTTOM"
cmp "$work/expected.txt" "$work/out.txt" || fail "unexpected output: $(xxd "$work/out.txt")"
[ "$(pointer_over "$main" "${free_spot[@]}")" = "$idle" ] || fail "the busy pointer outlived the run: \"Done\" is open"
! flock -n -x "$work/in.bin" true || fail "the input is not locked while \"Done\" is open"
eval "$(xdotool getwindowgeometry --shell "$box" | grep -E '^HEIGHT=')"
[ "$(pointer_over "$box" 2 $((HEIGHT - 2)))" = "$idle" ] || fail "the pointer over the \"Done\" box is not the usual one"
box_stays_above "$box" '"Done"'

"$x_tool" close "$main"
sleep 0.5  # gives a close time to take effect, which would be the fault: there is nothing to poll for
window_named Tavrel >/dev/null || fail "the window closed while its \"Done\" box was open"
dismiss_box
ended 10
[ -z "$(ls -A "$work/config")" ] || fail "the program wrote $(ls -A "$work/config") to the configuration folder"
[ -z "$(ls -A "$work/cwd")" ] || fail "the program left $(ls -A "$work/cwd") in the current folder"

# --- A close from the window manager while an error box is open waits for the box
start "$work/cwd"
type_into "${edit1[@]}" "$work/in.bin"
type_into "${edit2[@]}" "$work/missing/out.txt"
click "${compress[@]}"
wait_for "the error box" 20 found "$title" "$main"
"$x_tool" close "$main"
sleep 0.5  # this waits as above
window_named Tavrel >/dev/null || fail "the window closed while its error box was open"
dismiss_box
ended 10

# --- A close comes in a long run, with a sparse input whose measuring takes long and an old output
mkdir "$work/long"
truncate -s 1T "$work/long/in.bin"
printf 'the old output\r\n' >"$work/long/out.txt"
before=$(ls -la --time-style=+ "$work/long")
start "$work/cwd"
type_into "${edit1[@]}" "$work/long/in.bin"
type_into "${edit2[@]}" "$work/long/out.txt"
click "${compress[@]}"
wait_for "the run to lock its input" 20 eval "! flock -n '$work/long/in.bin' true"
[ "$(pointer_over "$main" "${free_spot[@]}")" != "$idle" ] || fail "the pointer over the busy window is the idle one"
[ "$(pointer_over "$main" "${edit1[@]}")" != "$idle_in_box" ] || fail "the pointer over a busy box is the text beam"
"$x_tool" close "$main"
gone_within_200ms "$(now_ms)" "the close during a run"
[ "$(cat "$work/long/out.txt")" = "$(printf 'the old output\r')" ] || fail "the old output changed"
[ "$(ls -la --time-style=+ "$work/long")" = "$before" ] || fail "the cancelled run changed the folder: $(ls -la "$work/long")"
flock -n "$work/long/in.bin" true || fail "the input is still locked"

# --- A close comes while a long text is written: the window goes at once, though letting go of the
# unfinished text takes the file system a while; the old output stays. 400 MB give some 7.4 GB of
# text, written for several seconds even to a fast disk.
if (($(df -PB1 "$work/long" | awk 'NR == 2 { print $4 }') > 10 * 1024 * 1024 * 1024)); then
    head -c 400000000 /dev/urandom >"$work/long/random.bin"
    sync
    start "$work/cwd"
    type_into "${edit1[@]}" "$work/long/random.bin"
    type_into "${edit2[@]}" "$work/long/out.txt"
    click "${compress[@]}"
    wait_for "the run to lock its input" 20 eval "! flock -n '$work/long/random.bin' true"
    sleep 2  # the run is then well into the writing, gigabytes of it: measuring 400 MB takes a fraction of a second
    "$x_tool" close "$main"
    closed_at=$(now_ms)
    until ! window_named Tavrel >/dev/null; do
        (($(now_ms) - closed_at <= 500)) || { fail "the window still showed 500 ms after the close while writing"; break; }
        sleep 0.01
    done
    ended 30
    [ "$(cat "$work/long/out.txt")" = "$(printf 'the old output\r')" ] || fail "the old output changed while writing"
    rm "$work/long/random.bin"
else
    echo "compress_e2e: less than 10 GB free: the close while writing is not tried"
fi

# --- Files are dropped from another program, and a path longer than the screen gets an error box
start "$work/cwd"
drop_file "$work/in.bin" "${edit1[@]}"
[ "$dropped" = 1 ] || fail "the input box took the dropped file with action $dropped, not as a copy"
long_path=$work/$(head -c 12000 /dev/zero | tr '\0' z)/out.txt
drop_file "$long_path" "${edit2[@]}"
[ "$dropped" = 1 ] || fail "the output box took the dropped file with action $dropped, not as a copy"
click "${compress[@]}"
wait_for "the error box" 20 found "$title" "$main"
wait_for "the error box's frame" 10 framed "$found_id"
((X - LEFT >= 0 && Y - TOP >= 0 && X + WIDTH + RIGHT <= 1280 && Y + HEIGHT + BOTTOM <= 1024)) ||
    fail "the error box runs off the screen: $X,$Y ${WIDTH}x$HEIGHT in a frame of $LEFT $RIGHT $TOP $BOTTOM"
dismiss_box
rm -f "$work/out.txt"
drop_file "$work/out.txt" "${edit2[@]}"
[ "$dropped" = 1 ] || fail "the output box took the dropped file with action $dropped, not as a copy"
click "${compress[@]}"
wait_for "the \"Done\" box" 20 found "$title" "$main"
! flock -n -x "$work/in.bin" true || fail "the input is not locked while \"Done\" is open"
dismiss_box  # the box says "Done"
wait_for "the input to be unlocked once \"Done\" is dismissed" 10 flock -n -x "$work/in.bin" true
cmp "$work/expected.txt" "$work/out.txt" || fail "unexpected output after the drops: $(xxd "$work/out.txt")"
click "${exit_button[@]}"
gone_within_200ms "$(now_ms)" Exit
kill "${drag_sources[@]}"
wait "${drag_sources[@]}" 2>/dev/null || true
drag_sources=()

# --- The bar makes one sweep: measuring fills its first tenth and writing the rest. The output is a
# FIFO that is not read yet, so the writing waits at its start with the bar at the tenth; once the
# FIFO is read the run ends, and the bar is empty before "Done".
mkfifo "$work/slow.fifo"
head -c $((4 << 20)) /dev/zero | tr '\0' Z >"$work/sweep.bin"
exec {fifo}<>"$work/slow.fifo"
start "$work/cwd"
type_into "${edit1[@]}" "$work/sweep.bin"
type_into "${edit2[@]}" "$work/slow.fifo"
click "${compress[@]}"
bar_filled() {  # counts along the middle row of the bar's inside, 319 pixels
    "$x_tool" filled "$main" 9 112 319
}
bar_stopped() {
    local before
    before=$(bar_filled)
    sleep 0.5
    filled=$(bar_filled)
    ((filled > 0 && filled == before))
}
wait_for "the bar to stop while the writing waits" 20 bar_stopped
((filled >= 25 && filled <= 40)) || fail "measuring filled $filled of the bar's 319 pixels, not a tenth"
cat <&"$fifo" >/dev/null &
drain=$!
dismiss_box  # the box says "Done"
kill "$drain"
drain=
exec {fifo}>&-
[ "$(bar_filled)" = 0 ] || fail "the bar is not empty after \"Done\": $(bar_filled) pixels filled"
click "${exit_button[@]}"
ended 10

# --- The window is scaled by 1, 1.5 and 2: sizes scale, the frame stays at 664,420 in screen pixels
# where the whole of it fits there, and the frame moves just far enough onto the screen where it
# does not (800x600)
for scale in 1 1.5 2; do
    for screen in "$large_screen 1280 1024" "$small_screen 800 600"; do
        read -r DISPLAY screen_width screen_height <<<"$screen"
        QT_SCALE_FACTOR=$scale start "$work/cwd"
        read_frame "$main"
        at="$X,$Y ${WIDTH}x$HEIGHT in a frame of $LEFT $RIGHT $TOP $BOTTOM"
        [ "$WIDTH $HEIGHT" = "$(awk -v s="$scale" 'BEGIN { print int(336 * s + 0.5), int(177 * s + 0.5) }')" ] ||
            fail "scaled by $scale on $DISPLAY the window is $at"
        ((X - LEFT >= 0 && Y - TOP >= 0 && X + WIDTH + RIGHT <= screen_width &&
            Y + HEIGHT + BOTTOM <= screen_height)) ||
            fail "scaled by $scale on $DISPLAY the frame runs off the screen: $at"
        if ((664 + LEFT + WIDTH + RIGHT <= screen_width)); then
            ((X - LEFT == 664)) || fail "scaled by $scale on $DISPLAY the frame fits at x 664 but is at $at"
        else
            ((X + WIDTH + RIGHT == screen_width)) ||
                fail "scaled by $scale on $DISPLAY the window moved too far: $at"
        fi
        if ((420 + TOP + HEIGHT + BOTTOM <= screen_height)); then
            ((Y - TOP == 420)) || fail "scaled by $scale on $DISPLAY the frame fits at y 420 but is at $at"
        else
            ((Y + HEIGHT + BOTTOM == screen_height)) ||
                fail "scaled by $scale on $DISPLAY the window moved too far: $at"
        fi
        "$x_tool" close "$main"
        ended 10
    done
done
# --- Without a window manager the client area is the frame, at 664,420, and a box keeps the
# keyboard while it is open
export DISPLAY=$bare_screen
(cd "$work/cwd" && exec "$program") &
pid=$!
wait_for "the main window without a window manager" 20 found Tavrel
main=$found_id
read_frame "$main"
[ "$X $Y $WIDTH $HEIGHT $LEFT $RIGHT $TOP $BOTTOM" = "664 420 336 177 0 0 0 0" ] ||
    fail "without a window manager the window is at $X,$Y ${WIDTH}x$HEIGHT in a frame of $LEFT $RIGHT $TOP $BOTTOM"
# A click on the window while "Done" is open leaves the keyboard to the box: Return dismisses it.
type_into "${edit1[@]}" "$work/in.bin"
type_into "${edit2[@]}" "$work/out.txt"
click "${compress[@]}"
wait_for "the \"Done\" box without a window manager" 20 found "$title" "$main"
click "${free_spot[@]}"
xdotool key --clearmodifiers Return
wait_for "Return to dismiss the box after a click on the window" 10 gone "$title" "$main"
"$x_tool" close "$main"
ended 10

# --- Under a thread limit (ulimit -u) the window works, its command on the window's own thread,
# or the program ends with a message and a status of 1; it never hangs. An ordinary user of its
# own runs it, as root has no such limit.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    limited=$work/limited
    mkdir "$limited"
    chmod 755 "$work"
    chmod 777 "$limited"
    cp "$work/in.bin" "$limited/in.bin"
    chmod 644 "$limited/in.bin"
    # The user needs the server's cookie, and folders of its own.
    cp "${XAUTHORITY:-/dev/null}" "$limited/xauthority"
    chmod 644 "$limited/xauthority"
    for threads in 1 2 3 4 5 6 8; do
        rm -f "$limited/out.txt"
        (cd "$limited" && exec env XAUTHORITY="$limited/xauthority" HOME="$limited" XDG_CONFIG_HOME="$limited" \
            setpriv --reuid=4242 --regid=4242 --clear-groups \
            bash -c "ulimit -u $threads && exec \"\$0\"" "$program" 2>"$work/limited.err") &
        pid=$!
        deadline=$((SECONDS + 20))
        until found_id=$(window_named Tavrel) || ! running "$pid"; do
            ((SECONDS < deadline)) || fail "under ulimit -u $threads neither a window showed nor the program ended"
            sleep 0.1
        done
        if ! running "$pid"; then
            status=0
            wait "$pid" || status=$?
            pid=
            [ "$status" = 1 ] || fail "under ulimit -u $threads the program ended with status $status before its window showed"
            grep -q "^tavrel: the window can't start the threads it needs (.*): raise the limit of processes (ulimit -u)\$" \
                "$work/limited.err" || fail "under ulimit -u $threads the program ended saying: $(cat "$work/limited.err")"
            continue
        fi
        main=$found_id
        type_into "${edit1[@]}" "$limited/in.bin"
        type_into "${edit2[@]}" "$limited/out.txt"
        click "${compress[@]}"
        wait_for "the \"Done\" box under ulimit -u $threads" 20 found "$title" "$main"
        xdotool key --clearmodifiers Return  # the box has the keyboard
        wait_for "the box to close under ulimit -u $threads" 10 gone "$title" "$main"
        cmp -s "$work/expected.txt" "$limited/out.txt" || fail "under ulimit -u $threads the output is wrong"
        "$x_tool" close "$main"
        ended 10
    done
else
    echo "compress_e2e: not root: the thread limit is not tried"
fi
echo "compress_e2e: ok"
