#!/usr/bin/env bash
# make run at a terminal (a pseudo-terminal from script(1)) without a display: a build step shows
# its progress on its line and Ctrl-C stops it alone; Ctrl-C at the window ends make run with
# status 0 and no error line from make; nothing is left running.
# Usage: make_run_test.sh SOURCE_DIR BINARY_DIR
set -euo pipefail

source_dir=$(realpath "$1")
if [[ $(realpath "$2") != "$source_dir/build" ]]; then
    echo "make_run: make run builds in $source_dir/build, not in $2; skipped"
    exit 77
fi

case_name=setup
work=$(mktemp -d)
cleanup() {
    [[ -z ${keys:-} ]] || exec {keys}>&-
    end_leftovers
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM

fail() {
    echo "make_run: $case_name: $*" >&2
    [[ ! -f $work/terminal ]] || sed 's/^/  | /' "$work/terminal" >&2
    exit 1
}
# shellcheck source=helpers.sh
source "$(dirname "$0")/helpers.sh"

# The step's logs go to the test's folder, not over make test's own.
export TAVREL_LOGS=$work/logs
progress_step=("$source_dir/scripts/step" "make run" build bash -c \
    'echo "[ 40%] Building CXX object engine/CMakeFiles/tavrel_engine.dir/bit_text.cpp.o"; sleep 60')

# name | command | Ctrl-C once the terminal shows | status | the terminal must show | and not
cases=(
    "a build step|${progress_step[*]@Q}|40% bit_text.cpp.o|130|make run: build ... stopped by Ctrl-C after|failed"
    "make run at its window|make -C ${source_dir@Q} run|Ctrl-C here|0|make run: build ... ok|make: \*\*\*"
)
# Job control, or what runs in the background would ignore SIGINT, as no terminal's job does.
set -m
for row in "${cases[@]}"; do
    IFS='|' read -r case_name command prompt expected_status expected unexpected <<<"$row"
    mkfifo "$work/keys"
    # script(1) gives the command a terminal; what is written to its input is typed there.
    env -u DISPLAY -u WAYLAND_DISPLAY SHELL=/bin/bash script -qefc "$command" /dev/null <"$work/keys" >"$work/terminal" 2>&1 &
    runner=$!
    exec {keys}>"$work/keys"
    rm "$work/keys"
    wait_for "\"$prompt\" on the terminal" 120 grep -q -- "$prompt" "$work/terminal"
    printf '\003' >&"$keys"
    status=0
    timeout 30 tail --pid="$runner" -f /dev/null || fail "it did not end on Ctrl-C"
    wait "$runner" || status=$?
    exec {keys}>&-
    keys=""
    ((status == expected_status)) || fail "it ended with status $status, not $expected_status"
    grep -q -- "$expected" "$work/terminal" || fail "the terminal does not show: $expected"
    ! grep -Eq -- "$unexpected" "$work/terminal" || fail "the terminal shows: $unexpected"
    for _ in $(seq 50); do
        [[ -n $(leftovers) ]] || break
        sleep 0.1
    done
    [[ -z $(leftovers) ]] || fail "left running: $(leftovers | tr '\n' ' ')"
    echo "make_run: $case_name: ok"
done
