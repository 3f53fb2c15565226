#!/usr/bin/env bash
# The vestrano-fakes command line and scripts/with-fakes:
#   tests/fakes/fakes_cli_test.sh <vestrano-fakes> <project root>
set -euo pipefail
fakes=$1
root=$2
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in ${pids[@]+"${pids[@]}"}; do kill -TERM "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/check.sh"

# --help prints the usage and starts nothing; a wrong option is refused.
"$fakes" --help >"$work/help.txt"
check "--help prints the usage" grep -q "^Usage: vestrano-fakes" "$work/help.txt"
check "--help names every option" grep -q -- "--env-file" "$work/help.txt"
set +e
"$fakes" --no-such-option >/dev/null 2>"$work/wrong.txt"
wrong=$?
"$fakes" --vendor-port 70000 >/dev/null 2>&1
bad_port=$?
set -e
check "an unknown option exits with 2" test "$wrong" -eq 2
check "an unknown option is named" grep -q "unknown option --no-such-option" "$work/wrong.txt"
check "a port out of range is refused" test "$bad_port" -eq 2

# Started without --key-dir: the keys go into a new folder only this user can
# enter, which is removed when the fakes stop; the env file appears complete.
"$fakes" --env-file "$work/fakes.env" >"$work/stdout.txt" 2>&1 &
pid=$!
pids+=("$pid")
for ((i = 0; i < 600; i++)); do [[ -f "$work/fakes.env" ]] && break; sleep 0.1; done
check "the env file appears" test -f "$work/fakes.env"
check "the env file is complete" grep -q "^VESTRANO_HEALTH_PROBES=127.0.0.1:" "$work/fakes.env"
key=$(sed -n 's/^VESTRANO_VENDOR_RESPONSE_KEY=//p' "$work/fakes.env")
key_dir=$(dirname "$key")
check "the key is written" test -s "$key"
check "the key folder is private (0700)" test "$(stat -c %a "$key_dir")" = 700
check "the key folder is not a fixed shared path" test "$key_dir" != "${TMPDIR:-/tmp}/vestrano-fakes"
kill -TERM "$pid"
wait "$pid" || true
check "the key folder is removed on exit" test ! -e "$key_dir"

# scripts/with-fakes: the program sees the fakes' environment, its exit status
# is kept, and the fakes are stopped when it ends.
cat >"$work/program.sh" <<'PROGRAM'
#!/usr/bin/env bash
echo "$VESTRANO_VENDOR_API_URL" >"$1"
curl -s -o /dev/null -w '%{http_code}' "$VESTRANO_VENDOR_API_URL/health" >"$1.health" || true
exit 7
PROGRAM
chmod +x "$work/program.sh"
set +e
"$root/scripts/with-fakes" "$fakes" "$work/program.sh" "$work/seen.txt" >/dev/null 2>&1
status=$?
set -e
check "the program's exit status is kept" test "$status" -eq 7
check "the program sees the vendor URL" grep -q "^http://127.0.0.1:[0-9]*$" "$work/seen.txt"
check "the fakes answer while the program runs" test "$(cat "$work/seen.txt.health")" = 200
url=$(cat "$work/seen.txt")
after=$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 "$url/health" || true)
check "the fakes are stopped after the program ends" test "$after" = 000
finish
