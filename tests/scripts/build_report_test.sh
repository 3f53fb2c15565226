#!/usr/bin/env bash
# scripts/build-report reads a .ninja_log: the last entry of each output
# counts, absolute and relative names of one output are one entry, and the
# slowest come first.
#   tests/scripts/build_report_test.sh <project root>
set -euo pipefail
root=$1
source "$(dirname "$0")/check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build="$work/build"
mkdir -p "$build"
printf '# ninja log v5\n' >"$build/.ninja_log"
printf '0\t9000\t0\ta.cpp.o\t1\n' >>"$build/.ninja_log"
printf '0\t2000\t0\tb.cpp.o\t1\n' >>"$build/.ninja_log"
printf '0\t5000\t0\tapp\t1\n' >>"$build/.ninja_log"
printf '0\t3000\t0\ta.cpp.o\t2\n' >>"$build/.ninja_log"          # rebuilt: 3 s now
printf '0\t4000\t0\t%s/c.cpp.o\t1\n' "$build" >>"$build/.ninja_log"
printf '0\t4000\t0\tc.cpp.o\t1\n' >>"$build/.ninja_log"
"$root/scripts/build-report" "$build" 2 >"$work/out.txt"
check "three object files counted once each" grep -q "^3 object files, 0.1 minutes" "$work/out.txt"
check "the slowest first" test "$(sed -n 4p "$work/out.txt" | awk '{print $3}')" = c.cpp.o
check "only as many as asked" test "$(grep -c ' s  ' "$work/out.txt")" -eq 2
set +e
"$root/scripts/build-report" "$work/none" >/dev/null 2>&1
missing=$?
set -e
check "a folder without a log is an error" test "$missing" -ne 0
finish
