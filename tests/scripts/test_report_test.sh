#!/usr/bin/env bash
# scripts/test-report reads the log of CTest's last run: every test's time
# once, the slowest first, only as many as asked, a test's printed output
# taken for no entry; a folder without a log is an error.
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
set +e
"$root/scripts/test-report" "$work/none" >/dev/null 2>&1
missing=$?
set -e
check "a folder without a log is an error" test "$missing" -ne 0
finish
