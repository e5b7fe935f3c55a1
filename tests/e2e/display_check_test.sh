#!/usr/bin/env bash
# make run's display check with an X server that answers (a virtual one): what run-window says
# when it answers, when a Wayland display beside it is dead and when it refuses this client;
# and that the window then opens on that server, not over VNC.
# Usage: display_check_test.sh RUN_WINDOW PROGRAM
set -euo pipefail

run_window=$(realpath "$1")
program=$(realpath "$2")
if [[ -z ${TAVREL_DISPLAY_CHECK_X:-} ]]; then
    export TAVREL_DISPLAY_CHECK_X=1
    exec timeout 60 xvfb-run -a -n $((100 + RANDOM % 900)) -s "-screen 0 1280x1024x24" "$0" "$run_window" "$program"
fi

fail() {
    echo "display_check: $*" >&2
    exit 1
}
# shellcheck source=helpers.sh
source "$(dirname "$0")/helpers.sh"

unset WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
vnc="the window will be shown on a virtual X server over VNC, on this machine's loopback interface"
refusal="Authorization required, but no authorization protocol specified"

# environment | what run-window --check must say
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

"$run_window" "$program" &
pid=$!
wait_for "the window on $DISPLAY" 10 main_window >/dev/null
[[ $(cat "/proc/$pid/comm") == tavrel ]] || fail "run-window did not hand over to the program"
exit_by_click "$pid"
wait "$pid" || fail "the program ended with status $?"
echo "display_check: ok"
