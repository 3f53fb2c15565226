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
# Two runs on one data folder, as the demo restarts: the same addresses, the
# same vendor keys, a session of the first run refreshed in the second, and
# ShipX shipments numbered on from the first run's.
start_on_folder() {
  rm -f "$work/$1.env"
  VESTRANO_DATA_DIR="$work/demo-data" "$fakes" --env-file "$work/$1.env" >/dev/null 2>&1 &
  pid=$!
  pids+=("$pid")
  for ((i = 0; i < 600; i++)); do [[ -f "$work/$1.env" ]] && break; sleep 0.1; done
}
stop_run() {
  kill -TERM "$pid"
  wait "$pid" || true
}
# The session of a sign-in (PKCE through the fake's sign-in page), or the
# refreshed one: the data of the vendor's signed answer.
vendor_session() {
  python3 - "$@" <<'PYTHON'
import base64, hashlib, json, secrets, sys, urllib.parse, urllib.request
api, action = sys.argv[1], sys.argv[2]
class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None
def data_of(answer):
    token = json.loads(answer)["signedResponse"]
    claims = token.split(".")[1]
    return json.loads(base64.urlsafe_b64decode(claims + "=" * (-len(claims) % 4)))["data"]
def post(path, body):
    request = urllib.request.Request(api + path, json.dumps(body).encode(), {"Content-Type": "application/json"})
    try:
        return urllib.request.urlopen(request).read()
    except urllib.error.HTTPError as e:
        return e.read()
if action == "sign-in":
    verifier = secrets.token_urlsafe(48)
    challenge = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
    redirect = "http://127.0.0.1:9/done"
    query = urllib.parse.urlencode({"client": "desktop", "code_challenge_method": "S256", "code_challenge": challenge,
                                    "redirect_uri": redirect, "state": "s"})
    try:
        urllib.request.build_opener(NoRedirect).open(api + "/login?" + query)
        sys.exit("no redirect")
    except urllib.error.HTTPError as e:
        code = urllib.parse.parse_qs(urllib.parse.urlparse(e.headers["Location"]).query)["code"][0]
    print(json.dumps(data_of(post("/auth/desktop/token", {"code": code, "codeVerifier": verifier,
                                                          "deviceHash": "a" * 64, "redirectUri": redirect}))))
else:
    print(json.dumps(data_of(post("/auth/refresh", {"refreshToken": sys.argv[3]}))))
PYTHON
}
new_shipment() {
  curl -s -X POST -H "Authorization: Bearer demo" -H "Content-Type: application/json" \
    -d '{"receiver":{},"parcels":[]}' "$1/v1/organizations/48213/shipments" | python3 -c 'import json,sys; print(json.load(sys.stdin)["id"])'
}
start_on_folder first
first_api=$(sed -n 's/^VESTRANO_VENDOR_API_URL=//p' "$work/first.env")
first_key=$(cat "$(sed -n 's/^VESTRANO_VENDOR_RESPONSE_KEY=//p' "$work/first.env")")
refresh=$(vendor_session "$first_api" sign-in | python3 -c 'import json,sys; print(json.load(sys.stdin)["refreshToken"])')
shipx=$(sed -n 's/^VESTRANO_SHIPX_API_URL=//p' "$work/first.env")
first_shipment=$(new_shipment "$shipx")
stop_run
start_on_folder second
check "the second run keeps the addresses" \
  diff <(grep -Ev '_KEY=|_DSN=|_TILE_URL=' "$work/first.env") <(grep -Ev '_KEY=|_DSN=|_TILE_URL=' "$work/second.env")
check "the second run keeps the vendor's keys" \
  test "$(cat "$(sed -n 's/^VESTRANO_VENDOR_RESPONSE_KEY=//p' "$work/second.env")")" = "$first_key"
refreshed=$(vendor_session "$first_api" refresh "$refresh")
check "a session of the first run is refreshed in the second" grep -q '"accessToken"' <<<"$refreshed"
second_shipment=$(new_shipment "$shipx")
check "ShipX numbers on from the first run" test "$second_shipment" -eq $((first_shipment + 1))
check "the kept state is private (0700)" test "$(stat -c %a "$work/demo-data/demo-fakes")" = 700
stop_run
finish
