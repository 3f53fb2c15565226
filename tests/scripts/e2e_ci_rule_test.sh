#!/usr/bin/env bash
# The end-to-end runner without the program and the fakes: a skip on a
# developer's machine, a failure under CI=true.
#   tests/scripts/e2e_ci_rule_test.sh <project root>
set -euo pipefail
root=$1
source "$(dirname "$0")/check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The runner in a project of its own with no build/ folder (and the real
# front end's packages), so that it finds no executables.
mkdir -p "$work/frontend/e2e"
cp "$root/frontend/e2e/"*.mjs "$work/frontend/e2e/"
ln -s "$root/frontend/node_modules" "$work/frontend/node_modules"
run() {
  (cd "$work/frontend" && env -u VESTRANO_BIN -u VESTRANO_FAKES_BIN "$@" node e2e/run.mjs >"$work/out.txt" 2>&1)
}

set +e
run CI=true
ci=$?
set -e
check "CI=true: a missing program fails the run" test "$ci" -eq 1
check "CI=true: the failure says why" grep -q "FAILED.*not built" "$work/out.txt"
check "CI=true: nothing is reported as skipped" test "$(grep -c SKIPPED "$work/out.txt")" -eq 0

set +e
run CI=
local_run=$?
set -e
check "without CI the run is skipped" test "$local_run" -eq 0
check "without CI the skip is said" grep -q "SKIPPED" "$work/out.txt"
finish
