#!/usr/bin/env bash
# Renders the PNG icons from the scalable one, after a change to it (needs librsvg2-bin).
# The PNGs are committed so that building needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/hicolor"
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" scalable/apps/tavrel.svg -o "${size}x${size}/apps/tavrel.png"
done
