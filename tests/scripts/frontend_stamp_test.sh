#!/usr/bin/env bash
# scripts/build-frontend builds once, skips an unchanged front end, and builds
# again after a change of a source or of the lock file, or without dist/.
#   tests/scripts/frontend_stamp_test.sh <project root>
set -euo pipefail
root=$1
source "$(dirname "$0")/check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A small project: the script, a front end of two files and a stand-in npm
# that counts builds and writes dist/index.html.
mkdir -p "$work/scripts" "$work/frontend/src" "$work/bin"
cp "$root/scripts/build-frontend" "$work/scripts/"
echo '{"name":"x"}' >"$work/frontend/package.json"
echo '{"lockfileVersion":3}' >"$work/frontend/package-lock.json"
echo 'export const a = 1;' >"$work/frontend/src/main.ts"
cat >"$work/bin/npm" <<'NPM'
#!/usr/bin/env bash
echo build >>"$PWD/../builds.log"
mkdir -p dist && echo '<html></html>' >dist/index.html
NPM
chmod +x "$work/bin/npm"
export PATH="$work/bin:$PATH"
builds() { wc -l <"$work/builds.log" 2>/dev/null || echo 0; }

"$work/scripts/build-frontend" >/dev/null
check "the first run builds" test "$(builds)" -eq 1
"$work/scripts/build-frontend" >"$work/second.txt"
check "an unchanged front end is not built again" test "$(builds)" -eq 1
check "the skip is said" grep -q "unchanged" "$work/second.txt"

echo 'export const a = 2;' >"$work/frontend/src/main.ts"
"$work/scripts/build-frontend" >/dev/null
check "a changed source builds again" test "$(builds)" -eq 2

echo '{"lockfileVersion":3,"x":1}' >"$work/frontend/package-lock.json"
"$work/scripts/build-frontend" >/dev/null
check "a changed lock file builds again" test "$(builds)" -eq 3

echo 'export const b = 1;' >"$work/frontend/src/new.ts"
"$work/scripts/build-frontend" >/dev/null
check "a new source file builds again" test "$(builds)" -eq 4

rm -rf "$work/frontend/dist"
"$work/scripts/build-frontend" >/dev/null
check "a missing dist/ builds again" test "$(builds)" -eq 5

# A failed build leaves no stamp behind, so the next run tries again.
cat >"$work/bin/npm" <<'NPM'
#!/usr/bin/env bash
echo build >>"$PWD/../builds.log"
exit 1
NPM
echo 'export const a = 3;' >"$work/frontend/src/main.ts"
set +e
"$work/scripts/build-frontend" >/dev/null 2>&1
failed=$?
"$work/scripts/build-frontend" >/dev/null 2>&1
set -e
check "a failed build fails the script" test "$failed" -ne 0
check "after a failed build the next run builds again" test "$(builds)" -eq 7
finish
