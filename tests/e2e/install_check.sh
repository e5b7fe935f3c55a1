#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop needs: the program,
# a valid .desktop entry naming it, and its icon.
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
icon=$prefix/share/icons/hicolor/64x64/apps/tavrel.png
[ "$(od -An -tx1 -N8 "$icon" | tr -d ' ')" = 89504e470d0a1a0a ] || fail "the icon is not a PNG"
[ "$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ')" = " 0 0 0 64 0 0 0 64" ] || fail "the icon is not 64x64"
echo "install_check: ok"
