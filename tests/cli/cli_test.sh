#!/usr/bin/env bash
# This test checks tavrel-cli as a user meets it: what it prints where, its exit status, and the
# files it leaves. Every run of the program has a time limit; nothing it starts outlives the test.
# Usage: cli_test.sh TAVREL_CLI
set -uo pipefail

cli=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
limit=60

fail() {
    echo "cli_test: $*" >&2
    failures=$((failures + 1))
}

# run ARGS...: runs the program, keeping its standard output, standard error and status.
run() {
    timeout "$limit" "$cli" "$@" >out 2>err
    status=$?
}

expect() {  # expect WHAT EXPECTED ACTUAL
    [ "$2" = "$3" ] || fail "$1: expected $(printf '%q' "$2"), got $(printf '%q' "$3")"
}

# Twelve zero bytes: each is the token "8a", and the space between two of them "b".
head -c 12 /dev/zero >zeros.bin
{ printf '8a\r\nb\r\n%.0s' {1..11}; printf '8a\r\n'; } >zeros.expected

run compress zeros.bin zeros.txt
expect "compress: status" 0 "$status"
expect "compress: standard output" $'Binary legth: 108\nCompressed length: 81 (27%)\nDone' "$(cat out)"
expect "compress: standard error" "" "$(cat err)"
cmp -s zeros.txt zeros.expected || fail "compress: the token text is not that of twelve zero bytes"

run compress zeros.bin -
expect "compress to -: status" 0 "$status"
cmp -s out zeros.expected || fail "compress to -: standard output is not the token text"
expect "compress to -: standard error" $'Binary legth: 108\nCompressed length: 81 (27%)\nDone' "$(cat err)"

# A name of standard output is standard output: what the shell wrote around it stays, and the
# window's texts go to standard error, away from the tokens.
echo LOG >log.txt
timeout "$limit" "$cli" -q compress zeros.bin /dev/stdout >>log.txt 2>err
expect "compress to /dev/stdout >> log: status" 0 "$?"
cmp -s log.txt <(echo LOG; cat zeros.expected) || fail "compress to /dev/stdout >> log: the log line is gone"
{ echo header; timeout "$limit" "$cli" compress zeros.bin /dev/stdout 2>err; echo footer; } >log.txt
cmp -s log.txt <(echo header; cat zeros.expected; echo footer) || fail "compress to /dev/stdout in a group: lost lines"
expect "compress to /dev/stdout: texts on standard error" $'Binary legth: 108\nCompressed length: 81 (27%)\nDone' \
    "$(cat err)"

# Standard output or a descriptor of the program's that is the input itself is refused before a
# byte goes out, as the input's own name is: written at its place, the input would be overwritten
# or grown while it is read. The input keeps its bytes, whichever way it was opened. The window's
# sharing text is followed by what it means here.
in_use="The process cannot access the file because it is being used by another process. (the output is the input)"
cp zeros.bin self.bin
cp zeros.expected self.txt
for op in '<>' '>>'; do
    for args in "compress self.bin -" "compress self.bin /dev/stdout" "decompress self.txt -"; do
        file=${args#* }
        file=${file%% *}
        eval "timeout \"\$limit\" \"\$cli\" -q $args 1$op$file 2>err"
        expect "$args 1$op$file: status" 1 "$?"
        expect "$args 1$op$file: message" "tavrel-cli: ${args##* }: Cannot create file \"/dev/stdout\". $in_use" \
            "$(cat err)"
    done
    eval "timeout \"\$limit\" \"\$cli\" -q compress self.bin /proc/self/fd/3 3${op}self.bin 2>err"
    expect "compress self.bin /proc/self/fd/3 3${op}self.bin: status" 1 "$?"
    expect "compress self.bin /proc/self/fd/3 3${op}self.bin: message" \
        "tavrel-cli: /proc/self/fd/3: Cannot create file \"/proc/self/fd/3\". $in_use" "$(cat err)"
done
cmp -s self.bin zeros.bin || fail "compress into its own input: the input changed"
cmp -s self.txt zeros.expected || fail "decompress into its own input: the token text changed"

# A CPU path asked for by name must be one there is: a typo is refused, not run as the widest.
for cpu in plain avx3 ""; do
    TAVREL_CPU=$cpu timeout "$limit" "$cli" -q compress zeros.bin cpu.txt >out 2>err
    status=$?
    if [ "$cpu" = avx3 ]; then
        expect "TAVREL_CPU=$cpu: status" 2 "$status"
        expect "TAVREL_CPU=$cpu: message" "tavrel-cli: TAVREL_CPU=avx3 names no CPU path: plain, avx2 or avx512" \
            "$(cat err)"
    else
        expect "TAVREL_CPU=$cpu: status" 0 "$status"
        cmp -s cpu.txt zeros.expected || fail "TAVREL_CPU=$cpu: the token text is not that of twelve zero bytes"
    fi
    rm -f cpu.txt
done

# By default the text's data reaches the disk before it is named, and the folder after; with
# --no-sync neither does, and nothing is written behind. The system calls themselves show it.
syscalls() {  # syscalls ARGS...: prints the calls that matter here, in order, one a line
    timeout "$limit" strace -f -qq -o trace -e trace=fdatasync,fsync,sync_file_range,linkat,renameat,renameat2,write \
        "$cli" "$@" >/dev/null 2>&1
    sed -n -E 's/^[0-9]+ +//; /^write\(1, "Done/{s/.*/Done/;p}; s/^(fdatasync|fsync|sync_file_range|linkat|renameat2?)\(.*/\1/p' trace
}
for verb in compress decompress; do
    [ "$verb" = compress ] && from=zeros.bin || from=zeros.expected
    expect "$verb: synced" $'fdatasync\nlinkat\nfsync\nDone' "$(syscalls "$verb" "$from" synced.out)"
    expect "$verb: synced over an old output" $'fdatasync\nlinkat\nrenameat2\nfsync\nDone' \
        "$(syscalls "$verb" "$from" synced.out)"
    expect "$verb --no-sync" $'linkat\nrenameat2\nDone' "$(syscalls --no-sync "$verb" "$from" synced.out)"
    rm synced.out
done
cmp -s <(timeout "$limit" "$cli" -q --no-sync decompress zeros.expected -) zeros.bin ||
    fail "decompress --no-sync: the bytes did not come back"

run -q compress zeros.bin quiet.txt
expect "--quiet: status" 0 "$status"
expect "--quiet: output" "" "$(cat out err)"
cmp -s quiet.txt zeros.expected || fail "--quiet: the token text is not that of twelve zero bytes"

run --timings compress zeros.bin timed.txt
expect "--timings: phases" "open: measure: write: " "$(awk '{ printf "%s ", $1 }' err)"

# Decompress gets back to the bytes, from a file or from standard input.
head -c 100000 /dev/urandom >random.bin
timeout "$limit" "$cli" -q compress random.bin random.txt || fail "compress of random bytes failed"
run decompress random.txt random.back
expect "decompress: status" 0 "$status"
expect "decompress: standard output" $'Restored size: 100000 bytes\nDone' "$(cat out)"
cmp -s random.bin random.back || fail "decompress: the bytes did not come back"
# Any number of threads gives the same bytes, one included.
for jobs in -j1 -j3 --jobs=40; do
    run "$jobs" decompress random.txt random.back
    expect "decompress $jobs: status" 0 "$status"
    cmp -s random.bin random.back || fail "decompress $jobs: the bytes did not come back"
done
timeout "$limit" "$cli" decompress - - <random.txt >piped.back 2>err
expect "decompress - -: status" 0 "$?"
cmp -s random.bin piped.back || fail "decompress - -: the bytes did not come back"
expect "decompress - -: standard error" $'Restored size: 100000 bytes\nDone' "$(cat err)"

printf '8a\r\nb\r\n9a\r\n' >bad.txt
echo "old bytes" >kept.bin
run decompress bad.txt kept.bin
expect "bad token text: old output" "old bytes" "$(cat kept.bin)"
run decompress bad.txt -
expect "bad token text to -: nothing goes out" "" "$(cat out)"

# Nothing reaches a stream from a text that turns out not to be a token text.
mkfifo bad.fifo
cat bad.fifo >fifo.got &
timeout "$limit" "$cli" -q decompress bad.txt bad.fifo 2>err
expect "bad token text to a FIFO: status" 1 "$?"
exec 3<>bad.fifo 3>&-  # the reader ends even where the program never opened the FIFO
wait
expect "bad token text to a FIFO: nothing goes out" 0 "$(stat -c %s fifo.got)"

# An error ends with status 1 and puts on standard error the program, the file the error concerns
# (the output for one about creating or writing it, else the input) and the text the window's error
# box shows, then the system's reason where that text doesn't give it.
mkfifo fifo
mkdir folder
cases=(
    "compress missing.bin x.txt|missing.bin: Input file does not exist!"
    "decompress missing.txt x.bin|missing.txt: Input file does not exist!"
    "compress folder x.txt|folder: Input file does not exist! (Is a directory)"
    "decompress folder/ x.bin|folder/: Input file does not exist! (Is a directory)"
    "compress zeros.bin/in x.txt|zeros.bin/in: Input file does not exist! (Not a directory)"
    "compress zeros.bin zeros.bin|zeros.bin: Cannot create file \"$work/zeros.bin\". $in_use"
    "decompress zeros.expected ./zeros.expected|./zeros.expected: Cannot create file \"$work/zeros.expected\". $in_use"
    "compress fifo x.txt|fifo: Cannot open file \"$work/fifo\". Not a regular file."
    "compress zeros.bin no-folder/out.txt|no-folder/out.txt: Cannot create file \"$work/no-folder/out.txt\". No such file or directory."
    "compress zeros.bin /dev/full|/dev/full: Stream write error. (No space left on device)"
    "decompress bad.txt kept.bin|bad.txt: Cannot decode \"$work/bad.txt\". Line 3 is not a token (\"a\", \"b\", \"2a\" to \"8a\" or \"2b\" to \"8b\")"
)
for case in "${cases[@]}"; do
    IFS=' ' read -r -a args <<<"${case%%|*}"
    run -q "${args[@]}"
    expect "error (${case%%|*}): status" 1 "$status"
    expect "error (${case%%|*}): standard error" "tavrel-cli: ${case#*|}" "$(cat err)"
    expect "error (${case%%|*}): standard output" "" "$(cat out)"
done
[ ! -e x.txt ] || fail "missing input: an output was written"
timeout "$limit" "$cli" -q compress zeros.bin - >/dev/full 2>err
expect "compress to a full standard output: status" 1 "$?"
expect "compress to a full standard output: standard error" \
    "tavrel-cli: -: Stream write error. (No space left on device)" "$(cat err)"

# When the reader of standard output goes away the program ends quietly, by SIGPIPE (141).
head -c 3000000 /dev/urandom >big.bin
timeout "$limit" "$cli" -q compress big.bin big.txt || fail "compress of big.bin failed"
pipe_cases=("compress big.bin -" "decompress big.txt -")
for case in "${pipe_cases[@]}"; do
    IFS=' ' read -r -a args <<<"$case"
    timeout "$limit" "$cli" -q "${args[@]}" 2>err | head -1 >/dev/null
    expect "$case | head -1: status" 141 "${PIPESTATUS[0]}"
    expect "$case | head -1: standard error" "" "$(cat err)"
done
timeout "$limit" "$cli" -q decompress - - <big.txt 2>err | head -c 10 >/dev/null
expect "decompress - - | head -c 10: status" 141 "${PIPESTATUS[0]}"

# An unknown option is a usage error; those that write to standard output elsewhere say how it is
# done here.
usage=$'Usage: tavrel-cli [OPTION]... compress INPUT OUTPUT\n       tavrel-cli [OPTION]... decompress INPUT OUTPUT\n       tavrel-cli [OPTION]... measure FILE...\nTry \'tavrel-cli --help\' for more.'
for case in "-x|unknown option -x" "-c|unknown option -c (- as OUTPUT writes to standard output)" \
    "-qc|unknown option -c (- as OUTPUT writes to standard output)" \
    "--stdout|unknown option --stdout (- as OUTPUT writes to standard output)" \
    "--to-stdout|unknown option --to-stdout (- as OUTPUT writes to standard output)"; do
    run "${case%%|*}" compress zeros.bin unknown.txt
    expect "${case%%|*}: status" 2 "$status"
    expect "${case%%|*}: standard error" "tavrel-cli: ${case#*|}"$'\n'"$usage" "$(cat err)"
done
[ ! -e unknown.txt ] || fail "unknown option: an output was written"

# --help, --version and measure's lines must get out: into a full or closed standard output they
# fail, with the system's reason.
timeout "$limit" "$cli" measure zeros.bin >/dev/full 2>err
expect "measure into /dev/full: status" 1 "$?"
expect "measure into /dev/full: standard error" \
    "tavrel-cli: -: Stream write error. (No space left on device)" "$(cat err)"

for option in --help --version; do
    run "$option"
    expect "$option: status" 0 "$status"
    timeout "$limit" "$cli" "$option" >/dev/full 2>err
    expect "$option into /dev/full: status" 1 "$?"
    expect "$option into /dev/full: standard error" \
        "tavrel-cli: -: Stream write error. (No space left on device)" "$(cat err)"
    timeout "$limit" "$cli" "$option" >&- 2>err
    expect "$option into a closed output: status" 1 "$?"
done
run --help
grep -q "decompress INPUT OUTPUT" out || fail "--help: no usage"
grep -q "27 characters" out || fail "--help: does not say how large the token text gets"
run --version
expect "--version" "tavrel-cli " "$(cut -c1-11 out)"

# These cases are usage errors.
usage_cases=("" "bogus a b" "compress a" "compress a b c" "--bogus compress a b" "compress - out.txt"
    "measure" "measure - -" "-j 0 measure zeros.bin" "-j x measure zeros.bin" "measure zeros.bin -j"
    "--json compress zeros.bin x.txt" "-j 2 compress random.bin x.txt" "--json decompress random.txt x.bin")
for args in "${usage_cases[@]}"; do
    # shellcheck disable=SC2086 # the case's words are the arguments
    run $args
    expect "usage error ($args): status" 2 "$status"
    grep -q "^Usage: tavrel-cli" err || fail "usage error ($args): no usage on standard error"
done
# A usage error names what was wrong as it was given, quoted where it would drive the terminal.
usage_texts=(
    "--quiet=yes measure zeros.bin|option --quiet takes no value"
    "--timings=1 measure zeros.bin|option --timings takes no value"
    "--bogus=1 measure zeros.bin|unknown option --bogus"
    "-x measure zeros.bin|unknown option -x"
    $'\e[31m a b|unknown command $\'\\x1b[31m\''
)
for case in "${usage_texts[@]}"; do
    IFS=' ' read -r -a args <<<"${case%%|*}"
    run "${args[@]}"
    expect "usage error (${case%%|*}): first line" "tavrel-cli: ${case#*|}" "$(head -1 err)"
done

# Measure prints per file what compress would show, in the order given whatever order the files
# finish in (the first, largest, finishes last); a failing file is reported and the others are done,
# and a file named twice is measured without meeting its own lock.
head -c 22 /dev/zero >zeros22.bin
printf '\xff' >ff.bin
big_line="big.bin: File size: 3000000 bytes, Binary legth: 27000000, Compressed length: $(stat -c %s big.txt) (-105%)"
measure_cases=(
    "zeros.bin|0|zeros.bin: File size: 12 bytes, Binary legth: 108, Compressed length: 81 (27%)|"
    "zeros22.bin ff.bin|0|zeros22.bin: File size: 22 bytes, Binary legth: 198, Compressed length: 151 (47%)
ff.bin: File size: 1 bytes, Binary legth: 9, Compressed length: 4 (55%)|"
    "big.bin missing.bin zeros.bin|1|$big_line
zeros.bin: File size: 12 bytes, Binary legth: 108, Compressed length: 81 (27%)|tavrel-cli: missing.bin: Input file does not exist!"
    "zeros.bin ./zeros.bin zeros.bin|0|zeros.bin: File size: 12 bytes, Binary legth: 108, Compressed length: 81 (27%)
./zeros.bin: File size: 12 bytes, Binary legth: 108, Compressed length: 81 (27%)
zeros.bin: File size: 12 bytes, Binary legth: 108, Compressed length: 81 (27%)|"
    "folder zeros.bin|1|zeros.bin: File size: 12 bytes, Binary legth: 108, Compressed length: 81 (27%)|tavrel-cli: folder: Input file does not exist! (Is a directory)"
    "fifo -|1|-: File size: 22 bytes, Binary legth: 198, Compressed length: 151 (47%)|tavrel-cli: fifo: Cannot open file \"$work/fifo\". Not a regular file."
)
files_before=$(printf '%s\n' *)
for case in "${measure_cases[@]}"; do
    files=${case%%|*} rest=${case#*|}
    want_status=${rest%%|*} rest=${rest#*|}
    want_out=${rest%|*} want_err=${rest##*|}
    IFS=' ' read -r -a args <<<"$files"
    for jobs in "" -j1 -j3 "--jobs=8"; do
        # shellcheck disable=SC2086 # no -j option when empty
        timeout "$limit" "$cli" $jobs measure "${args[@]}" <zeros22.bin >out 2>err
        status=$?
        expect "measure $jobs $files: status" "$want_status" "$status"
        expect "measure $jobs $files: standard output" "$want_out" "$(cat out)"
        expect "measure $jobs $files: standard error" "$want_err" "$(cat err)"
    done
done
expect "measure: files in the folder" "$files_before" "$(printf '%s\n' *)"

# Each copy of the hot loops, as TAVREL_CPU picks it, gives on 4 KiB of 0x55 (27 characters a byte,
# past the plain measuring's batches) the same lengths and a text that decompresses back.
head -c 4096 /dev/zero | tr '\0' '\125' >x55.bin
for cpu in plain avx2 ""; do
    TAVREL_CPU=$cpu run measure x55.bin
    expect "TAVREL_CPU=$cpu measure: standard output" \
        "x55.bin: File size: 4096 bytes, Binary legth: 36864, Compressed length: 110589 (-200%)" "$(cat out)"
    TAVREL_CPU=$cpu run compress x55.bin "x55$cpu.txt"
    expect "TAVREL_CPU=$cpu compress: standard output" \
        $'Binary legth: 36864\nCompressed length: 110589 (-200%)\nDone' "$(cat out)"
    TAVREL_CPU=$cpu run decompress "x55$cpu.txt" "x55$cpu.back"
    cmp -s x55.bin "x55$cpu.back" || fail "TAVREL_CPU=$cpu decompress: the bytes did not come back"
done

# Under a memory limit that leaves room for little more than one file's buffers, measure -j8
# measures every file: a file whose buffers don't fit beside the others' waits for its turn
# alone. The limit is found first, as the least that lets measure -j1 run (small stacks, so
# that threads take little of it).
for i in 1 2 3 4 5 6 7 8; do
    head -c 300000 /dev/urandom >"mem$i.bin"
done
least=""
for kb in $(seq 3000 250 60000); do
    if (ulimit -s 256 && ulimit -v "$kb" && "$cli" measure -j1 mem1.bin) >/dev/null 2>&1; then
        least=$kb
        break
    fi
done
if [ -z "$least" ]; then
    # A sanitizer's build reserves more address space than any such limit leaves.
    echo "cli_test: measure runs under no memory limit up to 60000 KiB: the -j8 case is not tried"
else
    for extra in 500 1000; do
        (ulimit -s 256 && ulimit -v $((least + extra)) && timeout "$limit" "$cli" measure -j8 mem?.bin >out 2>err)
        expect "measure -j8 with $extra KiB more than -j1 needs: status" 0 "$?"
        expect "measure -j8 with $extra KiB more than -j1 needs: errors" "" "$(cat err)"
        expect "measure -j8 with $extra KiB more than -j1 needs: lines" 8 "$(wc -l <out)"
    done
fi
rm mem?.bin

# --json prints one valid object per file, paths of any bytes included, in the order given.
odd_names=($'new\nline' 'quo"te' 'back\slash' $'tab\tand\001control' $'not\377utf8' 'café')
for name in "${odd_names[@]}"; do
    printf 'x' >"$name"
done
timeout "$limit" "$cli" measure --json zeros.bin missing.bin "${odd_names[@]}" >out 2>err
expect "--json: status" 1 "$?"
jq -e . out >/dev/null || fail "--json: not valid JSON: $(cat out)"
expect "--json: one object per line" 8 "$(jq -c . out | wc -l)"
expect "--json: first object" '{"path":"zeros.bin","size":12,"bit_length":108,"token_length":81,"saving_percent":27}' \
    "$(jq -c 'select(.path == "zeros.bin")' out)"
expect "--json: failing file" '{"path":"missing.bin","error":"Input file does not exist!"}' \
    "$(jq -c 'select(.path == "missing.bin")' out)"
expect "--json: odd paths" '["new\nline","quo\"te","back\\slash","tab\tand\u0001control","not�utf8","café"]' \
    "$(jq -sc '[.[2:][] | .path]' out)"
expect "--json: standard error" "tavrel-cli: missing.bin: Input file does not exist!" "$(cat err)"

# Without --json, a name with a control character is quoted as a shell reads it back, so that
# each file keeps one line and no name drives the terminal; other names print as they are.
printf 'x' >$'esc\e[31mred'
timeout "$limit" "$cli" measure $'new\nline' $'tab\tand\001control' $'esc\e[31mred' 'quo"te' missing$'\n'.bin \
    >out 2>err
expect "odd names: standard output" "$(printf '%s\n' \
    "\$'new\\nline': File size: 1 bytes, Binary legth: 9, Compressed length: 11 (-22%)" \
    "\$'tab\\tand\\x01control': File size: 1 bytes, Binary legth: 9, Compressed length: 11 (-22%)" \
    "\$'esc\\x1b[31mred': File size: 1 bytes, Binary legth: 9, Compressed length: 11 (-22%)" \
    "quo\"te: File size: 1 bytes, Binary legth: 9, Compressed length: 11 (-22%)")" "$(cat out)"
expect "odd names: standard error" "tavrel-cli: \$'missing\\n.bin': Input file does not exist!" "$(cat err)"

# An input whose path is longer than the kernel takes at once (4096 bytes) is read as any other;
# the shell can't go there in one step either.
long=$(printf 'd%.0s' {1..200})
(for _ in {1..25}; do mkdir "$long" && cd "$long" || exit 1; done && cp "$work/zeros.bin" in.bin) ||
    fail "long path: could not be made"
long_in=$(printf "$long/%.0s" {1..25})in.bin
run -q compress "$long_in" long.txt
expect "long input path: compress" "0|" "$status|$(cat err)"
cmp -s long.txt zeros.expected || fail "long input path: not the token text of its bytes"
run -q measure "$long_in"
expect "long input path: measure" "0|$long_in: File size: 12 bytes, Binary legth: 108, Compressed length: 81 (27%)" \
    "$status|$(cat out)"
(for _ in {1..25}; do cd "$long" || exit 1; done && cp "$work/zeros.expected" in.txt)
run -q decompress "${long_in%.bin}.txt" long.bin
expect "long input path: decompress" "0|" "$status|$(cat err)"
cmp -s long.bin zeros.bin || fail "long input path: decompress gave other bytes"

# An input the kernel won't let the user reach says why: a file in a folder nobody may enter, and
# another user's link in a sticky folder (where fs.protected_symlinks refuses to follow it).
chmod 711 "$work"
mkdir shut sticky
cp zeros.bin shut/in.bin
chmod 700 shut
chmod 1777 sticky
ln -s "$work/zeros.bin" sticky/link
chown -h 65534:65534 sticky/link
timeout "$limit" setpriv --reuid=65534 --regid=65534 --clear-groups "$cli" -q compress shut/in.bin /dev/null 2>err
expect "input in a folder nobody may enter: status" 1 "$?"
expect "input in a folder nobody may enter" "tavrel-cli: shut/in.bin: Input file does not exist! (Permission denied)" \
    "$(cat err)"
# Other tests may change the setting for a moment: the run is judged only where it held throughout.
protected=$(cat /proc/sys/fs/protected_symlinks)
run -q compress sticky/link /dev/null
if [ "$protected$(cat /proc/sys/fs/protected_symlinks)" = 11 ]; then
    expect "another user's link in a sticky folder" \
        "1|tavrel-cli: sticky/link: Input file does not exist! (Permission denied)" "$status|$(cat err)"
else
    echo "cli_test: fs.protected_symlinks is off: another user's link in a sticky folder is not tried" >&2
fi

# A name in the Windows form is a plain file name here, a backslash a character like any other:
# only the window's untouched "C:\" box has a rule of its own.
cp zeros.bin 'C:\notes.txt'
run -q compress 'C:\notes.txt' 'C:\out.tok'
expect "compress 'C:\notes.txt' 'C:\out.tok': status" 0 "$status"
expect "compress 'C:\notes.txt' 'C:\out.tok': standard error" "" "$(cat err)"
cmp -s 'C:\out.tok' zeros.expected || fail "compress 'C:\notes.txt' 'C:\out.tok': the token text is wrong"

# A pseudo file whose size says 0 bytes while it holds text can't be rendered as its size says.
for verb in compress measure; do
    if [ "$verb" = compress ]; then run -q compress /proc/self/status status.txt; else run measure /proc/self/status; fi
    expect "$verb /proc/self/status: status" 1 "$status"
    expect "$verb /proc/self/status: message" \
        'tavrel-cli: /proc/self/status: Cannot open file "/proc/self/status". Not a regular file.' "$(cat err)"
done
[ -e status.txt ] && fail "compress /proc/self/status: an output was written"

# So is a C1 control (U+009B starts a terminal's command as ESC [ does) and a byte that is not
# UTF-8; and a path inside an error's text is quoted as the file name before it.
printf 'x' >$'c1\u009bname'
printf 'x' >$'not\377utf8'
timeout "$limit" "$cli" measure $'c1\u009bname' $'not\377utf8' >out 2>err
expect "C1 and invalid names: standard output" "$(printf '%s\n' \
    "\$'c1\\xc2\\x9bname': File size: 1 bytes, Binary legth: 9, Compressed length: 11 (-22%)" \
    "\$'not\\xffutf8': File size: 1 bytes, Binary legth: 9, Compressed length: 11 (-22%)")" "$(cat out)"
printf 'not a token text\r\n' >$'bad\e[31m.txt'
mkfifo $'fifo\e[31m'
quoted_cases=(
    $'compress\tfifo\e[31m\tx.txt|$\'fifo\\x1b[31m\': Cannot open file $\''"$work"$'/fifo\\x1b[31m\'. Not a regular file.'
    $'compress\tzeros.bin\tno\e[31mfolder/out.txt|$\'no\\x1b[31mfolder/out.txt\': Cannot create file $\''"$work"$'/no\\x1b[31mfolder/out.txt\'. No such file or directory.'
    $'decompress\tbad\e[31m.txt\tx.bin|$\'bad\\x1b[31m.txt\': Cannot decode $\''"$work"$'/bad\\x1b[31m.txt\'. Line 1 is not a token ("a", "b", "2a" to "8a" or "2b" to "8b")'
)
for case in "${quoted_cases[@]}"; do
    IFS=$'\t' read -r -a args <<<"${case%%|*}"
    run -q "${args[@]}"
    expect "quoted path in a message (${args[*]}): standard error" "tavrel-cli: ${case#*|}" "$(cat err)"
done

# The progress line shows on a terminal's standard error, never on the terminal that receives the
# token text. Each command runs in `script`, whose terminal is its standard output and error.
timeout "$limit" "$cli" -q compress zeros.bin zeros.txt
progress_cases=(
    "compress zeros.bin out.txt|yes"
    "compress zeros.bin -|no"
    "compress zeros.bin - >redirected.txt|yes"
    "compress zeros.bin /dev/tty|no"
    "decompress zeros.txt -|no"
    "decompress zeros.txt out.bin|yes"
)
for case in "${progress_cases[@]}"; do
    timeout "$limit" script -qec "timeout $limit '$cli' ${case%|*}" /dev/null >terminal 2>&1
    if grep -qE "measuring|writing|decoding" terminal; then shown=yes; else shown=no; fi
    expect "progress line (${case%|*})" "${case#*|}" "$shown"
done
# A phase's first frame tells how much of its input is done, where its size is known ahead.
frame_cases=(
    "compress zeros.bin out.txt|measuring   0%,writing   0%"
    "decompress zeros.txt out.bin|decoding   0%"
    "decompress - out.bin <zeros.txt|decoding"
)
for case in "${frame_cases[@]}"; do
    timeout "$limit" script -qec "timeout $limit '$cli' ${case%|*}" /dev/null >terminal 2>&1
    # A loaded machine may draw a later frame too; each phase's first is the one checked.
    frames=$(grep -aoE '(measuring|writing|decoding)( +[0-9]+%)?' terminal | awk '!seen[$1]++' | paste -sd,)
    expect "progress frames (${case%|*})" "${case#*|}" "$frames"
done
timeout "$limit" "$cli" compress big.bin big.txt 2>err >/dev/null
expect "no progress line off a terminal" "" "$(cat err)"

if ((failures > 0)); then
    echo "cli_test: $failures failed" >&2
    exit 1
fi
echo "cli_test: ok"
