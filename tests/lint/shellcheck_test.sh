#!/usr/bin/env bash
# This test checks that shellcheck finds no error and no warning in the project's shell scripts:
# scripts/, .ci/run and every *.sh file of the tree.
# Usage: shellcheck_test.sh SOURCE_DIR
set -euo pipefail

cd "$1"
mapfile -t scripts < <({ ls scripts/* .ci/run; find . -name '*.sh' -not -path './build*' -not -path './.git/*'; } |
    sed 's|^\./||' | sort -u)
((${#scripts[@]})) || { echo "shellcheck_test: no scripts found in $1" >&2; exit 1; }
shellcheck --external-sources --source-path=SCRIPTDIR --severity=warning "${scripts[@]}"
echo "shellcheck_test: ${#scripts[@]} scripts, no error or warning"
