#!/usr/bin/env bash
# scripts/test-report reads the log of CTest's last run: every test's time
# once, the slowest first, only as many as asked, a test's printed output
# taken for no entry; then the end-to-end run's steps the same way, with the
# step it failed in; a folder with neither is an error.
#   tests/scripts/test_report_test.sh <project root>
set -euo pipefail
root=$1
source "$(dirname "$0")/check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/build/Testing/Temporary/LastTest.log"
mkdir -p "$(dirname "$log")"
entry() {  # name seconds [output line]
  printf '%s Testing: %s\n%s Test: %s\nCommand: "x"\nOutput:\n----\n%s\n<end of output>\nTest time = %8.2f sec\n----\nTest Passed.\n' \
    "$4" "$1" "$4" "$1" "${3:-}" "$2"
}
{
  echo "Start testing: Dec 28 08:00 UTC"
  entry Fast.One 0.5 "" 1/4
  entry Slow.One 61.25 "Test time =   999.00 sec" 2/4
  entry Mid.One 7.1 "" 3/4
  entry 'Sorts/Param.Case/date  # GetParam() = 0' 12 "" 4/4
  echo "End testing: Dec 28 08:01 UTC"
} >"$log"
"$root/scripts/test-report" "$work/build" 3 >"$work/out.txt"
cat "$work/out.txt"
check "the slowest first" test "$(sed -n 1p "$work/out.txt")" = "   61.25 s  Slow.One"
check "a test's own output is no entry" bash -c "! grep -q 999 '$work/out.txt'"
check "only as many as asked" test "$(wc -l <"$work/out.txt")" -eq 3
check "a parameterised name whole" grep -q "Sorts/Param.Case/date  # GetParam() = 0" "$work/out.txt"
"$root/scripts/test-report" "$work/build" >"$work/all.txt"
check "ten or fewer by default" test "$(wc -l <"$work/all.txt")" -eq 4
# The end-to-end run's steps follow under a line of their own.
cat >"$work/build/e2e-steps.json" <<'JSON'
{"steps": [{"name": "orders", "seconds": 41.5}, {"name": "sign-in", "seconds": 3.25},
 {"name": "multi-listing", "seconds": 180.75}, {"name": "returns", "seconds": 12}], "failedStep": "multi-listing"}
JSON
"$root/scripts/test-report" "$work/build" 2 >"$work/both.txt"
cat "$work/both.txt"
check "the tests first" test "$(sed -n 1p "$work/both.txt")" = "   61.25 s  Slow.One"
check "the steps' line names their count, sum and the failed step" \
  test "$(sed -n 3p "$work/both.txt")" = '== slowest end-to-end steps (4 steps, 237.5 s, the run failed in "multi-listing")'
check "the slowest steps first, as many as asked" \
  test "$(sed -n '4,$p' "$work/both.txt")" = "$(printf '  180.75 s  multi-listing\n   41.50 s  orders')"
mkdir -p "$work/e2e-only"
cp "$work/build/e2e-steps.json" "$work/e2e-only/"
check "steps without a test log" grep -q "multi-listing" <("$root/scripts/test-report" "$work/e2e-only")
set +e
"$root/scripts/test-report" "$work/none" >/dev/null 2>&1
missing=$?
set -e
check "a folder with neither is an error" test "$missing" -ne 0
finish
