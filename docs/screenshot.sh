#!/usr/bin/env bash
# Retakes docs/window.png: the window under a virtual X server after compressing a small file.
# Usage: docs/screenshot.sh [PROGRAM]   (default build/app/tavrel)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:-$here/../build/app/tavrel}")
if [ -z "${TAVREL_SHOT_DISPLAY_READY:-}" ]; then
    export TAVREL_SHOT_DISPLAY_READY=1
    exec timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$program"
fi
export QT_QPA_PLATFORM=xcb

demo=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-demo.XXXXXX")
pid=""
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; fi; rm -rf "$demo"' EXIT
head -c 4096 /dev/zero >"$demo/disk.img"
"$program" &
pid=$!

main=
for _ in $(seq 100); do
    main=$(xdotool search --onlyvisible --name '^Tavrel$' 2>/dev/null | head -n1) && [ -n "$main" ] && break
    sleep 0.1
done
[ -n "$main" ] || { echo "screenshot: no window" >&2; exit 1; }
xdotool windowfocus --sync "$main"
for box in "180 18 $demo/disk.img" "180 42 $demo/disk.tokens.txt"; do
    read -r x y text <<<"$box"
    xdotool mousemove --sync --window "$main" "$x" "$y" click 1 key --clearmodifiers ctrl+a
    xdotool type --delay 2 "$text"
done
xdotool mousemove --sync --window "$main" 45 84 click 1
for _ in $(seq 100); do
    [ "$(xdotool search --onlyvisible --name '^tavrel$' 2>/dev/null | grep -cvx "$main")" -gt 0 ] && break
    sleep 0.1
done
xdotool key --clearmodifiers Return
sleep 0.5
xdotool mousemove 0 0
import -window "$main" "$here/window.png"
echo "screenshot: wrote $here/window.png"
