# shellcheck shell=bash
# The shell tests that drive the window source this file; the caller defines fail MESSAGE.

# Polls a command until it succeeds, for at most $2 seconds.
wait_for() {
    local what=$1 deadline=$((SECONDS + $2))
    shift 2
    until "$@"; do
        ((SECONDS < deadline)) || fail "timed out waiting for $what"
        sleep 0.1
    done
}

# Prints the id of the visible main window ("Tavrel") on $DISPLAY; fails while there is none.
main_window() {
    local id
    id=$(xdotool search --onlyvisible --name '^Tavrel$' 2>/dev/null | head -n 1)
    [[ -n $id ]] && echo "$id"
}

# Succeeds while process $1 runs (an exited child stays a zombie until it is waited for).
running() {
    local state
    read -r _ _ state _ 2>/dev/null <"/proc/$1/stat" || return 1
    [[ $state != Z ]]
}

# Prints the first process below process $1 (depth first) whose program is $2; fails when none is.
descendant_named() {
    local child
    for child in $(cat "/proc/$1/task/$1/children" 2>/dev/null); do
        if [[ $(cat "/proc/$child/comm" 2>/dev/null) == "$2" ]]; then
            echo "$child"
            return 0
        fi
        descendant_named "$child" "$2" && return 0
    done
    return 1
}

# Clicks "Exit" in the main window until program $1 ends, for at most 10 seconds: a click that
# comes before the window takes input is lost. The caller then waits for the program's status.
exit_by_click() {
    local deadline=$((SECONDS + 10)) window
    while running "$1"; do
        ((SECONDS < deadline)) || fail "the program did not end on Exit"
        if window=$(main_window); then
            # A move with --sync waits for the pointer to move: it must not be on the button
            # already, as it is after an earlier run's click.
            xdotool mousemove 0 0 2>/dev/null || true
            xdotool mousemove --sync --window "$window" 293 84 click 1 2>/dev/null || true
        fi
        sleep 0.3
    done
}

# Drags file $1 (a path or a file: URL) from another program onto x y of the main window $main,
# dropping it once the window has said it takes it; sets dropped to the action it was taken with.
# The drag source ($drag_source) reports into the folder $work and runs on, serving its data,
# until the test ends it: its id is added to the array drag_sources.
drags=0
# shellcheck disable=SC2034,SC2154 # the caller sets drag_source, work and main, and reads dropped
drop_file() {
    local result=$work/dropped.$((++drags)) x=$2 y=$3 source_pid dragged_from
    "$drag_source" "$1" >"$result" &
    source_pid=$!
    drag_sources+=("$source_pid")
    wait_for "the drag source" 20 eval 'dragged_from=$(xdotool search --onlyvisible --pid "$source_pid" 2>/dev/null)'
    xdotool mousemove --sync --window "$dragged_from" 100 50 mousedown 1
    wait_for "the drag to start" 10 grep -qx dragging "$result"
    # The pointer moves along the box's own row: the other box takes drags too, and its "over 1"
    # would pass for this box's when the machine is slow to deliver the last move.
    local step
    for step in 1 2 3 4 5; do
        xdotool mousemove --window "$main" $((x * step / 5)) "$y"
    done
    # A busy machine may let the drag miss the last move: the pointer keeps nudging until the drag
    # is taken.
    wait_for "the box to take the drag" 10 eval 'xdotool mousemove --window "$main" $((x + SECONDS % 2)) "$y";
        [ "$(grep "^over" "$result" | tail -n 1)" = "over 1" ]'
    xdotool mouseup 1
    wait_for "the drop" 10 grep -q '^dropped' "$result"
    dropped=$(sed -n 's/^dropped //p' "$result")
}

# Every process a test starts inherits this mark, which leftovers looks for.
export TAVREL_TEST_MARK=$$.$RANDOM

# Prints "PID NAME" for each process that carries this test's mark, other than the test's shell
# and the processes given. It is called outside a pipeline, as the other commands of one carry
# the mark too.
# shellcheck disable=SC2120
leftovers() {
    local proc pid vars
    for proc in /proc/[0-9]*; do
        pid=${proc#/proc/}
        [[ " $$ $BASHPID $* " != *" $pid "* ]] || continue
        { mapfile -d '' -t vars <"$proc/environ"; } 2>/dev/null || continue
        if [[ " ${vars[*]} " == *" TAVREL_TEST_MARK=$TAVREL_TEST_MARK "* ]]; then
            echo "$pid $(cat "$proc/comm" 2>/dev/null)"
        fi
    done
}

# Ends every process this test started that still runs, politely and then for sure (for the
# test's EXIT trap).
end_leftovers() {
    local signal pid _
    for signal in TERM KILL; do
        while read -r pid _; do
            kill -"$signal" "$pid" 2>/dev/null || true
        done < <(leftovers)
        for _ in $(seq 30); do
            [[ -n $(leftovers) ]] || return 0
            sleep 0.1
        done
    done
}

# These act on the main window $main of the program $pid, which the caller sets.
# Clicks at x y of the main window.
click() {
    xdotool mousemove --sync --window "$main" "$1" "$2" click 1
}

# Clicks into an edit box at x y of the main window, selects its text and types over it.
type_into() {
    click "$1" "$2"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 2 "$3"
}

# Succeeds once a box of the program's other than the main window shows.
box_shown() {
    [ -n "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -vx "$main")" ]
}

# Prints the token text of $1 zero bytes.
zero_tokens() {
    { printf '8a\r\nb\r\n%.0s' $(seq 1 $(($1 - 1))); printf '8a\r\n'; }
}
