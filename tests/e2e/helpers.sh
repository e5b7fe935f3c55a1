# Sourced by the shell tests that drive the window; the caller defines fail MESSAGE.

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

# True while process $1 runs (an exited child stays a zombie until it is waited for).
running() {
    local state
    read -r _ _ state _ 2>/dev/null <"/proc/$1/stat" || return 1
    [[ $state != Z ]]
}

# Clicks "Exit" in the main window until program $1 ends, for at most 10 seconds: a click that
# comes before the window takes input is lost. The caller then waits for the program's status.
exit_by_click() {
    local deadline=$((SECONDS + 10)) window
    while running "$1"; do
        ((SECONDS < deadline)) || fail "the program did not end on Exit"
        if window=$(main_window); then
            xdotool mousemove --sync --window "$window" 293 84 click 1 2>/dev/null || true
        fi
        sleep 0.3
    done
}
