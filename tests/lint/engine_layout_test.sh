#!/usr/bin/env bash
# This test checks the one rule that says where the engine's code lives: each engine/DIR/NAME.cpp
# begins with its own header, engine/DIR/NAME.h, or, when it is the code of a header of the public
# face, with engine/include/NAME.h; so a public header's code is found by its name alone, in the
# folder of its concern. It also checks that no public header has its code in two places.
# Usage: engine_layout_test.sh SOURCE_DIR
set -euo pipefail

cd "$1/engine"
faults=0
declare -A owners=()
while IFS= read -r source; do
    dir=$(dirname "$source") name=$(basename "$source" .cpp)
    first=$(grep -m1 -o '^#include "[^"]*"' "$source" | sed 's/^#include "\(.*\)"$/\1/' || true)
    if [[ $first == "$dir/$name.h" && -f $dir/$name.h ]]; then
        continue
    fi
    if [[ $first == "$name.h" && -f include/$name.h ]]; then
        if [[ -n ${owners[$name]:-} ]]; then
            echo "engine_layout_test: include/$name.h has its code in both ${owners[$name]} and $source" >&2
            faults=$((faults + 1))
        fi
        owners[$name]=$source
        continue
    fi
    echo "engine_layout_test: $source begins with \"$first\", not its own $dir/$name.h or include/$name.h" >&2
    faults=$((faults + 1))
done < <(find . -name '*.cpp' -printf '%P\n' | sort)
((faults == 0)) || exit 1
echo "engine_layout_test: every engine source begins with its own header"
