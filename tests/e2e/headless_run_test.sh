#!/usr/bin/env bash
# This test checks make run's way to a window without a working display. For no display, a dead X
# display and a dead Wayland one, scripts/run-window must say what is wrong, serve the window over
# VNC on the loopback address only with password authentication alone, keep its X server closed to
# other clients, put the window under a window manager, give the program the user's umask and a
# runtime folder, and leave nothing behind, no process and no folder, once Ctrl-C (pressed once or
# twice), the program's own Exit, a closed terminal, a burst of signals or the SIGKILL of whatever
# started it, of the guard or of run-window itself ends it.
# Usage: headless_run_test.sh RUN_WINDOW GUARD PROGRAM
set -euo pipefail

run_window=$(realpath "$1")
guard=$(realpath "$2")
program=$(realpath "$3")

case_name=setup
work=$(mktemp -d)
cleanup() {
    end_leftovers
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM

fail() {
    echo "headless_run: $case_name: $*" >&2
    exit 1
}

# shellcheck source=helpers.sh
source "$(dirname "$0")/helpers.sh"

# Prints the child of process $1 whose program is $2.
child_named() {
    local pid
    for pid in $(cat "/proc/$1/task/$1/children"); do
        if [[ $(cat "/proc/$pid/comm" 2>/dev/null) == "$2" ]]; then
            echo "$pid"
            return 0
        fi
    done
    return 1
}

# Succeeds once window $1 has a frame.
framed() {
    xprop -id "$1" _NET_FRAME_EXTENTS | grep -q ' = '
}

# Succeeds when nothing the test started runs any more.
none_left() {
    [[ -z $(leftovers) ]]
}

# Prints the local addresses of the sockets listening on TCP port $1, as /proc/net writes them.
listeners() {
    local hex
    hex=$(printf '%04X' "$1")
    awk -v port="$hex" '$4 == "0A" { split($2, a, ":"); if (a[2] == port) print a[1] }' /proc/net/tcp /proc/net/tcp6
}

# Prints the security types the server offers to a client of RFB version $2 on port $1: the list for
# 3.7 and later, the one type the server picks for 3.3.
security_types() {
    local port=$1 version=$2 greeting count fd offered
    exec {fd}<>"/dev/tcp/127.0.0.1/$port"
    LC_ALL=C IFS= read -r -N 12 -t 5 -u "$fd" greeting || fail "no RFB greeting"
    [[ $greeting == "RFB 003.008"$'\n' ]] || fail "unexpected RFB greeting: $greeting"
    printf 'RFB %s\n' "$version" >&"$fd"
    if [[ $version == 003.003 ]]; then
        timeout 5 dd bs=1 count=4 status=none <&"$fd" | od -An -tu4 --endian=big | tr -d ' '
    else
        count=$(timeout 5 dd bs=1 count=1 status=none <&"$fd" | od -An -tu1 | tr -d ' ')
        read -r -a offered < <(timeout 5 dd bs=1 count="$count" status=none <&"$fd" | od -An -tu1)
        echo "$count ${offered[*]}"
    fi
    exec {fd}>&-
}

dead_x=4711
while [[ -e /tmp/.X11-unix/X$dead_x || -e /tmp/.X$dead_x-lock ]]; do dead_x=$((dead_x + 1)); done

# Each row holds: name | how it ends | what run-window --check must say | environment | umask
cases=(
    "no display|ctrl-c|no display here: DISPLAY and WAYLAND_DISPLAY are unset||022"
    "dead X display|exit|DISPLAY=:$dead_x is set, but no X server answers there|DISPLAY=:$dead_x|002"
    "dead Wayland display|ctrl-c twice|WAYLAND_DISPLAY=tavrel-none is set, but there is no Wayland socket at $work/tavrel-none|WAYLAND_DISPLAY=tavrel-none XDG_RUNTIME_DIR=$work|027"
    "terminal closed|hangup|no display here: DISPLAY and WAYLAND_DISPLAY are unset||022"
    "starter killed|sigkill of the starter|no display here: DISPLAY and WAYLAND_DISPLAY are unset||077"
    "signals in a burst|signal burst|no display here: DISPLAY and WAYLAND_DISPLAY are unset||022"
    "guard killed|sigkill of the guard|no display here: DISPLAY and WAYLAND_DISPLAY are unset||022"
    "run-window killed|sigkill of run-window|no display here: DISPLAY and WAYLAND_DISPLAY are unset||022"
)
vnc_note="the window will be shown on a virtual X server over VNC, on this machine's loopback interface"

# Job control gives each run its own process group, as a terminal gives its foreground job;
# a SIGINT to that group is what Ctrl-C sends, a SIGHUP what closing the terminal sends.
set -m
runs=0
for row in "${cases[@]}"; do
    IFS='|' read -r case_name ending expected environment mask <<<"$row"
    # shellcheck disable=SC2206
    assignments=($environment)

    note=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "${assignments[@]}" "$run_window" --check)
    [[ $note == "make run: display: $expected; $vnc_note" ]] || fail "run-window --check said: $note"

    log=$work/$runs.log
    runs=$((runs + 1))
    # The starter is a shell that runs run-window, as make's starter runs make. It ends with the
    # test, whatever ends the test.
    (umask "$mask" && exec setpriv --pdeathsig KILL env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR \
        "${assignments[@]}" bash -c '"$@"; exit' starter "$run_window" "$guard" "$program" >"$log" 2>&1) &
    starter=$!
    wait_for "the connection details" 20 grep -qs '^  Ctrl-C here' "$log"
    port=$(sed -n 's/^  address: *127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$log")
    password=$(sed -n 's/^  password: *\([^ ]*\) .*/\1/p' "$log")
    display=$(sed -n 's/.*virtual X server (display :\([0-9]*\)).*/\1/p' "$log")
    [[ -n $port && -n $display ]] || fail "no address or display in: $(cat "$log")"
    [[ $password =~ ^[A-Za-z0-9]{8}$ ]] || fail "the password is not eight letters and digits: $password"
    grep -q "ssh -N -L $port:127.0.0.1:$port " "$log" || fail "no SSH tunnel command in: $(cat "$log")"

    # The starter runs the guard, and the guard run-window.
    guard_pid=$(child_named "$starter" tavrel-run-guar) || fail "no guard under the starter"
    runner=$(<"/proc/$guard_pid/task/$guard_pid/children")
    runner=${runner%% *}
    server=$(child_named "$runner" Xtigervnc) || fail "no VNC server among run-window's children"
    window_manager=$(child_named "$runner" openbox) || fail "no window manager among run-window's children"
    wait_for "the program" 10 child_named "$runner" tavrel >/dev/null
    client=$(child_named "$runner" tavrel)
    password_file=$(tr '\0' '\n' <"/proc/$server/cmdline" | sed -n '/^-rfbauth$/{n;p}')
    private=$(dirname "$password_file")
    [[ $(stat -c %a "$private") == 700 && $(stat -c %a "$password_file") == 600 ]] ||
        fail "the password file or its folder is open to others"
    ! grep -q "$password" "$password_file" || fail "the password file holds the password in the clear"

    [[ $(sed -n 's/^Umask:\t//p' "/proc/$client/status") == "0$mask" ]] ||
        fail "the program's umask is $(sed -n 's/^Umask:\t//p' "/proc/$client/status"), not the user's 0$mask"
    runtime=$(tr '\0' '\n' <"/proc/$client/environ" | sed -n 's/^XDG_RUNTIME_DIR=//p')
    if [[ $environment == *XDG_RUNTIME_DIR=* ]]; then
        [[ $runtime == "$work" ]] || fail "the program's runtime folder is $runtime, not the session's $work"
    else
        [[ $runtime == "$private"/* && -d $runtime && $(stat -c %a "$runtime") == 700 ]] ||
            fail "the program's runtime folder ($runtime) is not a private one of the run"
    fi

    export DISPLAY=:$display
    XAUTHORITY=$(tr '\0' '\n' <"/proc/$client/environ" | sed -n 's/^XAUTHORITY=//p')
    export XAUTHORITY
    window=$(wait_for "the window" 20 main_window) ||
        fail "no window; the X server has: $(xwininfo -root -tree | grep -i tavrel)"
    # Openbox gives the window a frame with a title bar.
    wait_for "the window's frame" 10 framed "$window"
    read -r _ _ top _ < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    ((top > 0)) || fail "the window has no title bar: $(xprop -id "$window" _NET_FRAME_EXTENTS)"
    ! XAUTHORITY=/dev/null timeout 5 xdpyinfo >/dev/null 2>&1 || fail "the X server lets in a client without its cookie"

    types=$(security_types "$port" 003.008)
    [[ $types == "1 2" ]] || fail "RFB 3.8 offers types other than VNC password alone: $types"
    [[ $(security_types "$port" 003.003) == 2 ]] || fail "RFB 3.3 is given a type other than VNC password"

    addresses=$(listeners "$port")
    [[ -n $addresses ]] || fail "nothing listens on port $port"
    for address in $addresses; do
        [[ $address == 0100007F || $address == 00000000000000000000000001000000 ]] ||
            fail "port $port listens on a non-loopback address ($address)"
    done
    [[ -z $(listeners $((6000 + display))) ]] || fail "the X server listens on TCP"

    # The starter passes run-window's status on; it ends by the signal itself where one ends it.
    case $ending in
        ctrl-c)
            kill -INT -- -"$starter"
            expected_status=130
            ;;
        "ctrl-c twice")
            kill -INT -- -"$starter"
            sleep 0.05
            kill -INT -- -"$starter" 2>/dev/null || true  # the clean-up may have been quicker
            expected_status=130
            ;;
        exit)
            exit_by_click "$client"
            expected_status=0
            ;;
        hangup)
            kill -HUP -- -"$starter"
            expected_status=129
            ;;
        "sigkill of the starter")
            kill -KILL "$starter"
            expected_status=137
            ;;
        # Closing a terminal sends a hangup and, as the processes above end, SIGTERM: each signal
        # after the first comes while the first one's clean-up runs. The starter ends by the first.
        "signal burst")
            for signal in TERM HUP TERM; do
                while kill -"$signal" -- -"$starter" 2>/dev/null; do :; done &
            done
            wait_for "the burst to end" 20 none_left
            expected_status="129 143"
            ;;
        "sigkill of the guard")
            kill -KILL "$guard_pid"
            expected_status=137
            ;;
        "sigkill of run-window")
            kill -KILL "$runner"
            expected_status=137
            ;;
    esac
    status=0
    timeout 15 tail --pid="$starter" -f /dev/null || fail "the starter did not end"
    wait "$starter" || status=$?
    unset DISPLAY XAUTHORITY
    [[ " $expected_status " == *" $status "* ]] || fail "the starter ended with status $status, not $expected_status"
    timeout 15 tail --pid="$runner" -f /dev/null || fail "run-window did not end"
    timeout 15 tail --pid="$guard_pid" -f /dev/null || fail "the guard did not end"
    for pid in "$server" "$window_manager" "$client"; do
        ! running "$pid" || fail "$(cat "/proc/$pid/comm") outlived run-window"
    done
    wait_for "the run's folder to go" 5 test ! -e "$private"
    # Another server (of a test running beside this one) may have taken the display since, or
    # be ending on it, its lock gone a moment before its socket.
    if [[ -e /tmp/.X$display-lock ]]; then
        [[ $(tr -d ' ' <"/tmp/.X$display-lock") != "$server" ]] || fail "the X server's lock was left behind"
    else
        wait_for "the X server's socket to go" 5 \
            eval "[[ -e /tmp/.X$display-lock || ! -e /tmp/.X11-unix/X$display ]]"
    fi
    # The port goes with the server; another server on the same display may listen there since.
    wait_for "port $port to be let go" 5 eval "[[ -e /tmp/.X$display-lock || -z \$(listeners $port) ]]"
    for _ in $(seq 50); do
        none_left && break
        sleep 0.1
    done
    none_left || fail "left running: $(leftovers)"
    echo "headless_run: $case_name: ok"
done
