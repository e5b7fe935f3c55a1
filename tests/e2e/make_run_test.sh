#!/usr/bin/env bash
# This test runs make run at a terminal (a pseudo-terminal from script(1)) without a display: a
# build step shows its progress on its line and Ctrl-C stops it alone; Ctrl-C at the window ends
# make run with status 0 and no error line from make; nothing is left running then, and no run
# folder is left, nor once the terminal closes (under make alone or under an interactive shell),
# a burst of signals reaches the window's process group, or whatever started make, make itself,
# its recipe's shell, scripts/foreground, the guard or run-window is killed.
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

# The step's logs go to the test's folder, not over make test's own, and the run's folder to the
# test's own temporary folder, where none may be left.
export TAVREL_LOGS=$work/logs
export TMPDIR=$work/tmp
mkdir "$TMPDIR"
progress_step=("$source_dir/scripts/step" "make run" build bash -c \
    'echo "[ 40%] Building CXX object engine/CMakeFiles/tavrel_engine.dir/bit_text.cpp.o"; sleep 60')

# The starter, for the row that kills what started make, is a shell that runs make run and says its
# process number. The terminal's shell then waits for a line on a pipe of the test's, away from the
# terminal, so that only the watch on the starter can end the run.
# shellcheck disable=SC2016
printf 'echo $$ >"$0.pid"\nmake -C "$1" run\n' >"$work/starter"
mkfifo "$work/resume"

# Prints the processes the test started, besides the terminal: script(1) and the shell it runs.
run_leftovers() {
    local shell=""
    shell=$(cat "/proc/$runner/task/$runner/children" 2>/dev/null) || true
    leftovers "$runner" "${shell%% *}"
}

# Prints the first child of process $1.
first_child() {
    local children
    children=$(cat "/proc/$1/task/$1/children" 2>/dev/null) && [[ -n $children ]] && echo "${children%% *}"
}

# Prints the process of the chain between the terminal's shell and the window named $1: the run's
# scripts/foreground, make's recipe shell (sh) above it, or make above that; or the guard below
# scripts/foreground, or run-window below the guard.
in_the_chain() {
    local pid="" candidate name argv
    while read -r candidate _; do
        { mapfile -d '' -t argv <"/proc/$candidate/cmdline"; } 2>/dev/null || continue
        [[ ${argv[1]:-} != */foreground || ${argv[3]:-} == --check ]] || pid=$candidate
    done < <(leftovers)
    [[ -n $pid ]] || { echo "no scripts/foreground running the window: $(leftovers)"; return 1; }
    if [[ $1 == guard || $1 == run-window ]]; then
        pid=$(first_child "$pid") && [[ $(<"/proc/$pid/comm") == tavrel-run-guar ]] ||
            { echo "no guard below scripts/foreground"; return 1; }
        [[ $1 == guard ]] || pid=$(first_child "$pid") || { echo "no run-window below the guard"; return 1; }
        echo "$pid"
        return 0
    fi
    for name in foreground sh make; do
        [[ $name == foreground || $(<"/proc/$pid/comm") == "$name" ]] || { echo "$pid is not $name"; return 1; }
        [[ $name != "$1" ]] || { echo "$pid"; return 0; }
        read -r _ _ _ pid _ <"/proc/$pid/stat"
    done
    echo "no $1 in the chain"
    return 1
}

# Each row holds: name | command | once the terminal shows | what ends it | status |
# the terminal must show | and not
make_run="make -C ${source_dir@Q} run"
cases=(
    "a build step|${progress_step[*]@Q}|40% bit_text.cpp.o|ctrl-c|130|make run: build ... stopped by Ctrl-C after|failed"
    "make run at its window|$make_run|Ctrl-C here|ctrl-c|0|make run: build ... ok|make(\[[0-9]+\])?: \*\*\*"
    "make run, its terminal closed|$make_run|Ctrl-C here|sigkill of the terminal|137|Ctrl-C here|"
    "make run, what started make killed|sh ${work@Q}/starter ${source_dir@Q}; read -r _ <${work@Q}/resume|Ctrl-C here|sigkill of the starter|0|Ctrl-C here|"
    "make run, make killed|$make_run; read -r _ <${work@Q}/resume|Ctrl-C here|sigkill of make|0|Ctrl-C here|"
    "make run, its recipe's shell killed|$make_run; read -r _ <${work@Q}/resume|Ctrl-C here|sigkill of sh|0|Ctrl-C here|"
    "make run, scripts/foreground killed|$make_run; read -r _ <${work@Q}/resume|Ctrl-C here|sigkill of foreground|0|Ctrl-C here|"
    "make run, its guard killed|$make_run; read -r _ <${work@Q}/resume|Ctrl-C here|sigkill of guard|0|Ctrl-C here|"
    "make run, run-window killed|$make_run; read -r _ <${work@Q}/resume|Ctrl-C here|sigkill of run-window|0|Ctrl-C here|"
    "make run, its terminal closed under an interactive shell|bash --norc --noprofile -i -c ${make_run@Q}'; :'|Ctrl-C here|sigkill of the terminal|137|Ctrl-C here|"
    "make run, a burst of signals at its window|$make_run; read -r _ <${work@Q}/resume|Ctrl-C here|signal burst|0|Ctrl-C here|"
)
# Job control is on, or what runs in the background would ignore SIGINT, as no terminal's job does.
set -m
for row in "${cases[@]}"; do
    IFS='|' read -r case_name command prompt ending expected_status expected unexpected <<<"$row"
    mkfifo "$work/keys"
    # script(1) gives the command a terminal; what is written to its input is typed there.
    # It runs as from a user's terminal, with no display and no make around it (under make test).
    env -u DISPLAY -u WAYLAND_DISPLAY -u MAKEFLAGS -u MFLAGS -u MAKELEVEL SHELL=/bin/bash \
        script -qefc "$command" /dev/null <"$work/keys" >"$work/terminal" 2>&1 &
    runner=$!
    exec {keys}>"$work/keys"
    rm "$work/keys"
    wait_for "\"$prompt\" on the terminal" 120 grep -q -- "$prompt" "$work/terminal"
    case $ending in
        ctrl-c) printf '\003' >&"$keys" ;;
        "sigkill of the terminal") kill -KILL "$runner" ;;
        "sigkill of the starter") kill -KILL "$(<"$work/starter.pid")" ;;
        # Closing a terminal sends a hangup and, as the processes above end, SIGTERM: each signal
        # after the first comes while the first one's clean-up runs.
        "signal burst")
            guard=$(in_the_chain guard) || fail "$guard"
            read -r _ _ _ _ group _ <"/proc/$guard/stat"
            for signal in TERM HUP TERM; do
                while kill -"$signal" -- -"$group" 2>/dev/null; do :; done &
            done
            ;;
        *)
            victim=$(in_the_chain "${ending#sigkill of }") || fail "$victim"
            kill -KILL "$victim"
            ;;
    esac
    for _ in $(seq 100); do
        [[ -n $(run_leftovers) ]] || break
        sleep 0.1
    done
    [[ -z $(run_leftovers) ]] || fail "left running: $(run_leftovers)"
    [[ $command != *resume* ]] || echo >"$work/resume"
    status=0
    timeout 30 tail --pid="$runner" -f /dev/null || fail "it did not end"
    wait "$runner" || status=$?
    exec {keys}>&-
    keys=""
    ((status == expected_status)) || fail "it ended with status $status, not $expected_status"
    grep -q -- "$expected" "$work/terminal" || fail "the terminal does not show: $expected"
    [[ -z $unexpected ]] || ! grep -Eq -- "$unexpected" "$work/terminal" || fail "the terminal shows: $unexpected"
    [[ -z $(leftovers) ]] || fail "left running: $(leftovers)"
    [[ -z $(ls -A "$TMPDIR") ]] || fail "left in the temporary folder: $(ls -A "$TMPDIR")"
    echo "make_run: $case_name: ok"
done
