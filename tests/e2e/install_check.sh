#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop needs: the program, a
# valid .desktop entry naming it, its icons at every size they claim, AppStream metadata with
# the project's licence that appstreamcli (where installed) validates without a remark, and a
# manual page.
# Usage: install_check.sh BUILD_DIR
set -euo pipefail

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
    echo "install_check: $*" >&2
    exit 1
}

cmake --install "$1" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/tavrel" ] || fail "bin/tavrel is missing or not executable"

entry=$prefix/share/applications/tavrel.desktop
desktop-file-validate "$entry" || fail "tavrel.desktop is not valid"
grep -qx 'Exec=tavrel' "$entry" || fail "tavrel.desktop does not start tavrel"
grep -qx 'Icon=tavrel' "$entry" || fail "tavrel.desktop does not name the icon"

icons=$prefix/share/icons/hicolor
for size in 16 22 24 32 48 64 128 256; do
    icon=$icons/${size}x${size}/apps/tavrel.png
    [ -f "$icon" ] || fail "no ${size}x${size} icon"
    [ "$(od -An -tx1 -N8 "$icon" | tr -d ' ')" = 89504e470d0a1a0a ] || fail "the ${size}x${size} icon is not a PNG"
    [ "$(od -An -tu4 --endian=big -j16 -N8 "$icon" | xargs)" = "$size $size" ] || fail "the ${size}x${size} icon is another size"
done
grep -q '<svg' "$icons/scalable/apps/tavrel.svg" || fail "no scalable icon"

metainfo=$prefix/share/metainfo/org.tavrel.tavrel.metainfo.xml
# --pedantic makes every remark count, hints included; only errors and warnings set the status.
if command -v appstreamcli >/dev/null; then
    report=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) || fail "the AppStream metadata is not valid: $report"
    ! grep -E '^[EWIP]: ' <<<"$report" || fail "appstreamcli remarks on the AppStream metadata"
fi
grep -qx '  <project_license>MIT AND LGPL-2.1-or-later</project_license>' "$metainfo" ||
    fail "the metadata does not give the licences of the program and its built-in font"
grep -q '<launchable type="desktop-id">tavrel.desktop</launchable>' "$metainfo" || fail "the metadata does not name tavrel.desktop"

[ -f "$prefix/share/man/man1/tavrel.1" ] || fail "no manual page for tavrel"
echo "install_check: ok"
