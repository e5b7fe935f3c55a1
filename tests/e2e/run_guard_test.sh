#!/usr/bin/env bash
# This test checks make run's guard on its own: it gives its command a folder that only this user
# may enter and removes it once the command and everything the command left running have ended
# (one that ignores SIGTERM gets SIGKILL); it passes the command's status on, and a signal that
# asks it to stop; the command is told to stop when what started the guard ends, and when the
# guard itself is killed. --under-make tells a caller that make runs from one it does not.
# Usage: run_guard_test.sh GUARD
set -euo pipefail

guard=$(realpath "$1")

case_name=setup
work=$(mktemp -d)
cleanup() {
    end_leftovers
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM

fail() {
    echo "run_guard: $case_name: $*" >&2
    exit 1
}
# shellcheck source=helpers.sh
source "$(dirname "$0")/helpers.sh"

none_left() {
    [[ -z $(leftovers) ]]
}

# The run's folder goes to the test's own temporary folder, where none may be left.
export TMPDIR=$work/tmp
mkdir "$TMPDIR"
export notes=$work/notes

# The command notes its folder's mode and path, puts a file there, then does what $1 says.
cat >"$work/command" <<'EOF'
#!/usr/bin/env bash
stat -c '%a %n' "$TAVREL_RUN_FOLDER" >"$notes"
touch "$TAVREL_RUN_FOLDER/file"
case $1 in
    exit) exit 3 ;;
    killed) kill -KILL $$ ;;
    leftover)
        (trap '' TERM && exec sleep 60) &
        exit 0
        ;;
    wait)
        trap 'echo INT >>"$notes"; exit 130' INT
        # As run-window does, it removes the folder itself, for when the guard is gone.
        trap 'echo TERM >>"$notes"; rm -rf "$TAVREL_RUN_FOLDER"; exit 143' TERM
        # It waits on a pipe no one writes to, leaving no process of its own behind.
        exec {idle}<> <(:)
        echo ready >>"$notes"
        read -r -u "$idle"
        ;;
esac
EOF
chmod +x "$work/command"

# Each row holds: name | what the command does | what ends the run | the guard's status (none
# where its starter is killed) | what the command noted of the signals it got
cases=(
    "its status passed on|exit|the command|3|"
    "the command killed|killed|the command|137|"
    "a process left that ignores SIGTERM|leftover|the command|0|"
    "SIGINT to the guard|wait|sigint to the guard|130|INT"
    "what started the guard killed|wait|sigkill of the starter||TERM"
    "the guard killed|wait|sigkill of the guard|137|TERM"
)
# Job control is on, or what runs in the background would ignore SIGINT, as no terminal's job does.
set -m
for row in "${cases[@]}"; do
    IFS='|' read -r case_name action ending expected_status expected_notes <<<"$row"
    rm -f "$notes" "$work/status"
    # The starter runs the guard and notes its status.
    bash -c '"$@"; echo $? >"$0"' "$work/status" "$guard" "$work/command" "$action" &
    starter=$!
    wait_for "the command" 10 test -s "$notes"
    read -r mode folder <"$notes"
    [[ $mode == 700 && $folder == "$TMPDIR"/tavrel-run.* ]] || fail "the command got the folder $folder (mode $mode)"
    guard_pid=$(cat "/proc/$starter/task/$starter/children" 2>/dev/null) || true
    if [[ $action == wait ]]; then
        wait_for "the command to wait" 10 grep -q ready "$notes"
    fi
    case $ending in
        "sigint to the guard") kill -INT "${guard_pid%% *}" ;;
        "sigkill of the starter") kill -KILL "$starter" ;;
        "sigkill of the guard") kill -KILL "${guard_pid%% *}" ;;
    esac
    timeout 20 tail --pid="$starter" -f /dev/null || fail "the guard's starter did not end"
    wait "$starter" || true
    wait_for "the run to end" 20 none_left
    if [[ -n $expected_status ]]; then
        [[ $(<"$work/status") == "$expected_status" ]] || fail "the guard ended with status $(<"$work/status"), not $expected_status"
    fi
    [[ $(grep -Ev '^(ready|700 .*)$' "$notes" | tr '\n' ' ') == "${expected_notes:+$expected_notes }" ]] ||
        fail "the command noted: $(cat "$notes")"
    [[ -z $(ls -A "$TMPDIR") ]] || fail "left in the temporary folder: $(ls -A "$TMPDIR")"
    echo "run_guard: $case_name: ok"
done

case_name="--under-make"
! "$guard" --under-make || fail "it says that the test runs under make"
printf 'all:\n\t@%q --under-make; echo "status $$?"\n' "$guard" >"$work/Makefile"
said=$(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$work")
[[ $said == "status 0" ]] || fail "under make's recipe shell it says: $said"
echo "run_guard: $case_name: ok"
