#!/usr/bin/env bash
# tavrel-cli as a user meets it: what it prints where, its exit status, and the files it leaves.
# Usage: cli_test.sh TAVREL_CLI
set -uo pipefail

cli=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

fail() {
    echo "cli_test: $*" >&2
    failures=$((failures + 1))
}

# run ARGS...: runs the program, keeping its standard output, standard error and status.
run() {
    "$cli" "$@" >out 2>err
    status=$?
}

expect() {  # expect WHAT EXPECTED ACTUAL
    [ "$2" = "$3" ] || fail "$1: expected $(printf '%q' "$2"), got $(printf '%q' "$3")"
}

# The worked example: twelve zero bytes.
head -c 12 /dev/zero >zeros.bin
{ printf '8a\r\nb\r\n%.0s' {1..11}; printf '8a\r\n'; } >zeros.expected

run compress zeros.bin zeros.txt
expect "compress: status" 0 "$status"
expect "compress: standard output" $'Binary legth: 108\nCompressed length: 81 (27%)\nDone' "$(cat out)"
expect "compress: standard error" "" "$(cat err)"
cmp -s zeros.txt zeros.expected || fail "compress: the token text is not the worked example's"

run compress zeros.bin -
expect "compress to -: status" 0 "$status"
cmp -s out zeros.expected || fail "compress to -: standard output is not the token text"
expect "compress to -: standard error" $'Binary legth: 108\nCompressed length: 81 (27%)\nDone' "$(cat err)"

run -q compress zeros.bin quiet.txt
expect "--quiet: status" 0 "$status"
expect "--quiet: output" "" "$(cat out err)"
cmp -s quiet.txt zeros.expected || fail "--quiet: the token text is not the worked example's"

run --timings compress zeros.bin timed.txt
expect "--timings: phases" "open: measure: write: " "$(awk '{ printf "%s ", $1 }' err)"

run compress missing.bin x.txt
expect "missing input: status" 1 "$status"
expect "missing input: standard error" "Input file does not exist!" "$(cat err)"
expect "missing input: standard output" "" "$(cat out)"
[ ! -e x.txt ] || fail "missing input: an output was written"

# Errors as the window's error report words them, full stop included.
run compress zeros.bin no-folder/out.txt
expect "uncreatable output: status" 1 "$status"
expect "uncreatable output: standard error" \
    "Cannot create file \"$work/no-folder/out.txt\". No such file or directory." "$(cat err)"

# Decompress: back to the bytes, from a file or from standard input.
head -c 100000 /dev/urandom >random.bin
"$cli" -q compress random.bin random.txt || fail "compress of random bytes failed"
run decompress random.txt random.back
expect "decompress: status" 0 "$status"
expect "decompress: standard output" $'Restored size: 100000 bytes\nDone' "$(cat out)"
cmp -s random.bin random.back || fail "decompress: the bytes did not come back"
"$cli" decompress - - <random.txt >piped.back 2>err
expect "decompress - -: status" 0 "$?"
cmp -s random.bin piped.back || fail "decompress - -: the bytes did not come back"
expect "decompress - -: standard error" $'Restored size: 100000 bytes\nDone' "$(cat err)"

printf '8a\r\nb\r\n9a\r\n' >bad.txt
echo "old bytes" >kept.bin
run decompress bad.txt kept.bin
expect "bad token text: status" 1 "$status"
expect "bad token text: message" \
    "Cannot decode \"$work/bad.txt\". Line 3 is not a token (\"a\", \"b\", \"2a\" to \"8a\" or \"2b\" to \"8b\")" "$(cat err)"
expect "bad token text: old output" "old bytes" "$(cat kept.bin)"
run decompress bad.txt -
expect "bad token text to -: nothing goes out" "" "$(cat out)"

# Usage errors.
for args in "" "bogus a b" "compress a" "compress a b c" "--bogus compress a b" "compress - out.txt"; do
    # shellcheck disable=SC2086
    run $args
    expect "usage error ($args): status" 2 "$status"
    grep -q "^Usage: tavrel-cli" err || fail "usage error ($args): no usage on standard error"
done
run --help
expect "--help: status" 0 "$status"
grep -q "decompress INPUT OUTPUT" out || fail "--help: no usage"
run --version
expect "--version" "tavrel-cli " "$(cut -c1-11 out)"

# A progress line, only on a terminal.
head -c 3000000 /dev/urandom >big.bin
script -qec "'$cli' compress big.bin big.txt" /dev/null >terminal 2>&1
grep -q "measuring" terminal || fail "no progress line on a terminal"
"$cli" compress big.bin big.txt 2>err >/dev/null
expect "no progress line off a terminal" "" "$(cat err)"

if ((failures > 0)); then
    echo "cli_test: $failures failed" >&2
    exit 1
fi
echo "cli_test: ok"
