#!/usr/bin/env bash
# Runs one check of the .deb that the package_build test made in DEB_DIR:
#   lintian    lintian reports no error and no warning
#   hardening  both programs are built as Debian hardens its own: PIE, full RELRO, stack protector
#              and fortified functions
#   contents   the package holds exactly the files of expected_files.txt, with their modes, and
#              root owns them all
#   metadata   the AppStream metadata is valid without a remark (--pedantic), the desktop entries
#              are valid and the manual pages have no warnings
#   apt        apt resolves what it depends on
#   programs   both programs run from an extracted copy, the window under a virtual X server
#              (where this script runs again as: deb_check.sh window PROGRAM), and bash
#              completion's file registers tavrel-cli's completion
# Usage: deb_check.sh CHECK DEB_DIR
set -euo pipefail

check=$1
here=$(cd "$(dirname "$0")" && pwd)
fail() {
    echo "deb_check $check: $*" >&2
    exit 1
}
# shellcheck source=../e2e/helpers.sh
source "$here/../e2e/helpers.sh"

if [[ $check == window ]]; then
    # Under xvfb-run, from the programs check, the window appears and Exit ends the program.
    export QT_QPA_PLATFORM=xcb
    "$2" &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true' EXIT
    wait_for "the window" 10 main_window >/dev/null
    exit_by_click "$pid"
    wait "$pid" || fail "the program ended with status $?"
    exit 0
fi

debs=("$2"/tavrel_*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || fail "expected one tavrel_*.deb in $2, found: ${debs[*]}"
deb=$(realpath "${debs[0]}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
extract() { dpkg-deb -x "$deb" "$work/root"; }

case $check in
lintian)
    # 1 is its verdict on an error, 2 a failure to check.
    status=0
    lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || status=$?
    ((status <= 1)) || { cat "$work/lintian"; fail "lintian failed (status $status)"; }
    grep -v '^running with root privileges' "$work/lintian" || true
    while read -r level _ tag _; do
        [[ $level != [EW]: ]] || fail "lintian ${level%:} $tag"
    done <"$work/lintian"
    ;;
hardening)
    extract
    # Each row holds: programs | what | the readelf options | an extended regular expression
    # its output must match.
    # The window program calls nothing that the compiler cannot prove safe, which leaves it no
    # fortified function to call.
    properties=(
        "tavrel tavrel-cli|position-independent executable|--file-header --dynamic|Type: +DYN .*FLAGS_1.*PIE"
        "tavrel tavrel-cli|read-only relocations|--program-headers|GNU_RELRO"
        "tavrel tavrel-cli|immediate binding|--dynamic|BIND_NOW|FLAGS_1.* NOW"
        "tavrel tavrel-cli|stack protector|--dyn-syms|__stack_chk_fail"
        "tavrel-cli|fortified functions|--dyn-syms|__[a-z0-9]+_chk[@ ]"
    )
    for row in "${properties[@]}"; do
        IFS='|' read -r programs what options pattern <<<"$row"
        for program in $programs; do
            # shellcheck disable=SC2086
            elf=$(LC_ALL=C readelf --wide $options "$work/root/usr/bin/$program")
            grep -Eq -- "$pattern" <<<"${elf//$'\n'/ }" || fail "usr/bin/$program: no $what"
        done
    done
    ;;
contents)
    dpkg-deb -c "$deb" >"$work/list"
    awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' "$work/list" || fail "entries not owned by root/root"
    awk '/^d/ && $1 != "drwxr-xr-x" { print; bad = 1 } END { exit bad }' "$work/list" || fail "folders not 0755"
    awk '!/^d/ { sub(/^\.\//, "", $6); print $1, $6 }' "$work/list" | LC_ALL=C sort -k2 >"$work/files"
    diff -u "$here/expected_files.txt" "$work/files" || fail "the files differ from expected_files.txt (- expected, + found)"
    ;;
metadata)
    extract
    for metainfo in "$work"/root/usr/share/metainfo/*.xml; do
        report=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) || fail "$(basename "$metainfo") is not valid: $report"
        ! grep -E '^[EWIP]: ' <<<"$report" || fail "appstreamcli remarks on $(basename "$metainfo")"
    done
    for entry in "$work"/root/usr/share/applications/*.desktop; do
        desktop-file-validate "$entry" || fail "$(basename "$entry") is not valid"
    done
    for page in "$work"/root/usr/share/man/man*/*.gz; do
        # The pages are rendered as lintian renders them.
        warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
        [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
    done
    ;;
apt)
    apt-get install --simulate "$deb" >"$work/apt" 2>&1 || { cat "$work/apt"; fail "apt cannot install it"; }
    grep -Eq '^Inst tavrel |tavrel is already the newest version' "$work/apt" || { cat "$work/apt"; fail "apt would not install it"; }
    ;;
programs)
    extract
    timeout 60 xvfb-run -a -n $((100 + RANDOM % 900)) -s "-screen 0 1280x1024x24" \
        "$0" window "$work/root/usr/bin/tavrel" || fail "the window program did not show its window and end on Exit"
    cli=$work/root/usr/bin/tavrel-cli
    [[ -x $cli ]] || fail "no usr/bin/tavrel-cli"
    version=$("$cli" --version) || fail "tavrel-cli --version failed"
    [[ $version == *1.0* ]] || fail "tavrel-cli --version printed: $version"
    completion=$work/root/usr/share/bash-completion/completions/tavrel-cli
    registered=$(bash --norc --noprofile -c 'source "$1" && complete -p tavrel-cli' _ "$completion" 2>&1) ||
        fail "the bash completion registers nothing for tavrel-cli: $registered"
    ;;
*)
    fail "no such check"
    ;;
esac
echo "deb_check $check: ok"
