#!/usr/bin/env bash
# Runs the program under a virtual X server as a user would: types an input and an output
# path, clicks "Compress", answers the "Done" box, checks the output file and clicks "Exit".
# Usage: compress_e2e.sh PROGRAM
set -euo pipefail

program=$(realpath "$1")
if [ -z "${TAVREL_E2E_STARTED:-}" ]; then
    # Another virtual server may grab the same display number at the same moment: when the
    # test did not even start, try again from another number.
    TAVREL_E2E_STARTED=$(mktemp)
    export TAVREL_E2E_STARTED
    trap 'rm -f "$TAVREL_E2E_STARTED"' EXIT
    for _ in 1 2 3; do
        rm -f "$TAVREL_E2E_STARTED"
        status=0
        timeout 60 xvfb-run -a -n $((100 + RANDOM % 900)) -s "-screen 0 1280x1024x24" "$0" "$program" || status=$?
        [ -e "$TAVREL_E2E_STARTED" ] && exit "$status"
        echo "compress_e2e: the virtual X server did not start; trying again" >&2
    done
    exit 1
fi
touch "$TAVREL_E2E_STARTED"

export QT_QPA_PLATFORM=xcb
title=$(basename "$program")  # the boxes' caption: the program's name, lower case after the first letter
title=${title%%.*}
title=${title:0:1}$(tr '[:upper:]' '[:lower:]' <<<"${title:1}")

work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "compress_e2e: $*" >&2
    exit 1
}

# Polls a command until it succeeds, for at most $2 seconds.
wait_for() {
    local what=$1 deadline=$((SECONDS + $2))
    shift 2
    until "$@"; do
        ((SECONDS < deadline)) || fail "timed out waiting for $what"
        sleep 0.1
    done
}

# True while the program runs (an exited child stays a zombie until it is waited for).
running() {
    local state
    read -r _ _ state _ 2>/dev/null <"/proc/$pid/stat" || return 1
    [ "$state" != Z ]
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
    running || fail "the program ended early"
    found_id=$(window_named "$@")
}

gone() {
    ! window_named "$@" >/dev/null
}

# Clicks into an edit box at x y of the main window, selects its text and types over it.
type_into() {
    xdotool mousemove --sync --window "$main" "$1" "$2" click 1
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 2 "$3"
}

head -c 12 /dev/zero >"$work/in.bin"
"$program" &
pid=$!

wait_for "the main window" 20 found Tavrel
main=$found_id
geometry=$(xdotool getwindowgeometry --shell "$main" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' ')
[ "$geometry" = "X=664 Y=420 WIDTH=336 HEIGHT=177 " ] || fail "the window is at $geometry"
xdotool windowfocus --sync "$main"

type_into 180 18 "$work/in.bin"   # Edit1
type_into 180 42 "$work/out.txt"  # Edit2
xdotool mousemove --sync --window "$main" 45 84 click 1  # Compress

wait_for "the \"Done\" box" 20 found "$title" "$main"
box=$found_id
{ printf '8a\r\nb\r\n%.0s' {1..11}; printf '8a\r\n'; } >"$work/expected.txt"
[ -f "$work/out.txt" ] || fail "no output file"
cmp "$work/expected.txt" "$work/out.txt" || fail "unexpected output: $(xxd "$work/out.txt")"

xdotool windowfocus --sync "$box"
xdotool key --clearmodifiers Return
wait_for "the \"Done\" box to close" 10 gone "$title" "$main"

xdotool mousemove --sync --window "$main" 293 84 click 1  # Exit
wait_for "the program to end" 10 eval '! running'
wait "$pid" || fail "the program exited with status $?"
pid=
echo "compress_e2e: ok"
