#!/usr/bin/env bash
# This test tries make run's display check with an X server that answers (a virtual one): what
# run-window says when it answers, when a Wayland display beside it is dead, when it refuses this
# client, when it turns the first connection away and when it is too slow to answer at first; and
# that the window then opens on that server, not over VNC, handed over to the program, or under
# the guard, with a private runtime folder when the session has none, and always under make.
# Nothing the test started may outlive it.
# Usage: display_check_test.sh RUN_WINDOW GUARD PROGRAM
set -euo pipefail

run_window=$(realpath "$1")
guard=$(realpath "$2")
program=$(realpath "$3")
if [[ -z ${TAVREL_DISPLAY_CHECK_X:-} ]]; then
    export TAVREL_DISPLAY_CHECK_X=1
    # The server runs with -noreset, since a server that resets when its last client leaves turns
    # the program away if it connects in that moment, right after run-window's check left.
    exec timeout 60 xvfb-run -a -n $((100 + RANDOM % 900)) -s "-noreset -screen 0 1280x1024x24" "$0" "$run_window" "$guard" "$program"
fi

fail() {
    echo "display_check: $*" >&2
    exit 1
}
# shellcheck source=helpers.sh
source "$(dirname "$0")/helpers.sh"

unset WAYLAND_DISPLAY
work=$(mktemp -d)
xvfb=$(tr -d ' ' <"/tmp/.X${DISPLAY#:}-lock")
cleanup() {
    kill -CONT "$xvfb" 2>/dev/null || true
    end_leftovers
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
vnc="the window will be shown on a virtual X server over VNC, on this machine's loopback interface"
refusal="Authorization required, but no authorization protocol specified"

# Each row holds: environment | what run-window --check must say
cases=(
    "|the window goes to the X server $DISPLAY"
    "WAYLAND_DISPLAY=tavrel-none XDG_RUNTIME_DIR=$work|WAYLAND_DISPLAY=tavrel-none is set, but there is no Wayland socket at $work/tavrel-none; the window goes to the X server $DISPLAY"
    "XAUTHORITY=/dev/null|DISPLAY=$DISPLAY is set, but its X server refuses this user ($refusal); $vnc"
)
for row in "${cases[@]}"; do
    IFS='|' read -r environment expected <<<"$row"
    # shellcheck disable=SC2086
    said=$(env $environment "$run_window" --check)
    [[ $said == "make run: display: $expected" ]] || fail "with '$environment' run-window --check said: $said"
done

# A server that turns the first connection away, as one does while it resets after its last
# client left, is asked again, not judged dead.
mkdir "$work/bin"
cat >"$work/bin/xdpyinfo" <<EOF
#!/bin/sh
if mkdir "$work/turned-away" 2>/dev/null; then
    echo 'xdpyinfo:  unable to open display "$DISPLAY".' >&2
    exit 1
fi
exec $(command -v xdpyinfo) "\$@"
EOF
chmod +x "$work/bin/xdpyinfo"
said=$(PATH="$work/bin:$PATH" "$run_window" --check)
[[ -d $work/turned-away && $said == "make run: display: the window goes to the X server $DISPLAY" ]] ||
    fail "with a server that turned the first connection away run-window --check said: $said"

# A server too slow to answer in the first 5 s (stopped until run-window says that it waits,
# here) is asked again, not judged dead.
kill -STOP "$xvfb"
"$run_window" --check >"$work/said" 2>"$work/waited" &
checker=$!
wait_for "run-window to wait for a slow server" 20 grep -q 'waiting' "$work/waited"
kill -CONT "$xvfb"
wait "$checker" || fail "run-window --check failed on a slow server: $(cat "$work/waited")"
[[ $(<"$work/said") == "make run: display: the window goes to the X server $DISPLAY" ]] ||
    fail "with a slow server run-window --check said: $(cat "$work/said")"
[[ $(<"$work/waited") == "run-window: the X server on $DISPLAY did not answer in 5 s; waiting 30 s more, as a busy server may be that slow" ]] ||
    fail "run-window did not say that it waited: $(cat "$work/waited")"

# make runs run-window from this recipe, as make run does.
printf '.PHONY: window\nwindow:\n\t%q %q %q\n' "$run_window" "$guard" "$program" >"$work/Makefile"

# Each row holds: how run-window is started | how it runs the program
runs=(
    "with the session's runtime folder|as itself, the program in its place"
    "without a runtime folder|under the guard, with a private runtime folder"
    "by make, with the session's runtime folder|under the guard, with the session's runtime folder"
)
for row in "${runs[@]}"; do
    IFS='|' read -r started how <<<"$row"
    case $started in
        "with the session's runtime folder") XDG_RUNTIME_DIR=$work "$run_window" "$guard" "$program" & ;;
        "without a runtime folder") env -u XDG_RUNTIME_DIR "$run_window" "$guard" "$program" & ;;
        *) XDG_RUNTIME_DIR=$work env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -f "$work/Makefile" & ;;
    esac
    pid=$!
    window=$(wait_for "the window on $DISPLAY" 10 main_window) || fail "no window ($how)"
    [[ -n $window ]] || fail "no window ($how)"
    runtime=""
    if [[ $how == "as itself"* ]]; then
        [[ $(cat "/proc/$pid/comm") == tavrel ]] || fail "run-window did not hand over to the program"
        client=$pid
    else
        [[ $(cat "/proc/$pid/comm") == tavrel-run-guar ]] || descendant_named "$pid" tavrel-run-guar >/dev/null ||
            fail "no guard runs the program ($how)"
        client=$(descendant_named "$pid" tavrel) || fail "no program below run-window ($how)"
        runtime=$(tr '\0' '\n' <"/proc/$client/environ" | sed -n 's/^XDG_RUNTIME_DIR=//p')
        if [[ $how == *private* ]]; then
            [[ -d $runtime && $(stat -c %a "$runtime") == 700 && $runtime == "${TMPDIR:-/tmp}"/tavrel-run.*/runtime ]] ||
                fail "the program's runtime folder ($runtime) is not a private one of the run"
        else
            [[ $runtime == "$work" ]] || fail "the program's runtime folder is $runtime, not the session's ($how)"
        fi
    fi
    exit_by_click "$client"
    wait "$pid" || fail "run-window ended with status $? ($how)"
    [[ $how != *private* || ! -e $runtime ]] || fail "the runtime folder $runtime was left behind"
    for _ in $(seq 50); do
        [[ -n $(leftovers) ]] || break
        sleep 0.1
    done
    [[ -z $(leftovers) ]] || fail "left running ($how): $(leftovers)"
done
echo "display_check: ok"
