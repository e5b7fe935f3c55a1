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

# Clicks "Exit" in the main window $1.
click_exit() {
    xdotool mousemove --sync --window "$1" 293 84 click 1
}
