#!/usr/bin/env bash
# This test checks tavrel-cli's bash completion as bash uses it: sourced, it registers itself for
# tavrel-cli, and the function it registers offers the commands, the options and file names where
# each belongs.
# Usage: completion_test.sh COMPLETION_FILE
set -uo pipefail

completion=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir folder
touch in.bin notes.txt 'with space.bin' -- -dash.bin
failures=0
fail() {
    echo "completion_test: $*" >&2
    failures=$((failures + 1))
}

# shellcheck source=../../cli/bash_completion.sh
source "$completion"
registered=$(complete -p tavrel-cli 2>&1) || fail "sourcing it registers nothing for tavrel-cli: $registered"
[[ $registered =~ ^complete\ -F\ ([^ ]+)\ tavrel-cli$ ]] || fail "unexpected registration: $registered"
function=${BASH_REMATCH[1]:-}

# Takes the words of a command line as bash splits them for completion, "|" between words (bash
# makes "=" a word of its own), the cursor at the end of the last; prints what is offered, sorted.
offered() {
    local COMP_WORDS COMP_CWORD COMP_LINE COMP_POINT COMPREPLY=()
    IFS='|' read -r -a COMP_WORDS <<<"$1"
    [[ $1 != *'|' ]] || COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=${1//|/ }
    COMP_POINT=${#COMP_LINE}
    "$function" tavrel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' '
}

# Each case is a command line -> what is offered.
cases=(
    "tavrel-cli|                  -> compress decompress measure"
    "tavrel-cli|de                -> decompress"
    "tavrel-cli|--                -> -- --help --jobs --json --no-sync --quiet --timings --version"
    "tavrel-cli|-q|m              -> measure"
    "tavrel-cli|-j|               -> "
    "tavrel-cli|--jobs|           -> "
    "tavrel-cli|--jobs|=|         -> "
    "tavrel-cli|-j|4|             -> compress decompress measure"
    "tavrel-cli|--jobs|=|4|me     -> measure"
    "tavrel-cli|compress|         -> -dash.bin folder in.bin notes.txt with space.bin"
    "tavrel-cli|compress|in.bin|n -> notes.txt"
    "tavrel-cli|decompress|i      -> in.bin"
    "tavrel-cli|compress|a|b|     -> "
    "tavrel-cli|compress|--       -> -- --help --no-sync --quiet --timings --version"
    "tavrel-cli|decompress|--n    -> --no-sync"
    "tavrel-cli|decompress|--j    -> --jobs"
    "tavrel-cli|measure|--n       -> "
    "tavrel-cli|measure|a|b|c|w   -> with space.bin"
    "tavrel-cli|measure|--j       -> --jobs --json"
    "tavrel-cli|--|-              -> "
    "tavrel-cli|--|compress|-     -> -dash.bin"
    "tavrel-cli|--|measure|-q|-j|i -> in.bin"
)
for case in "${cases[@]}"; do
    line=${case%% -> *}
    line=${line%"${line##*[! ]}"}
    expected=${case#* -> }
    got=$(offered "$line")
    [[ $got == "$expected" ]] || fail "${line//|/ }: expected \"$expected\", got \"$got\""
done

((failures == 0)) || exit 1
echo "completion_test: ok"
