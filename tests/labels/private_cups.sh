#!/bin/bash
# A private CUPS for the label printing tests: its own configuration, spool and
# port on 127.0.0.1, and one queue "Etykiety" backed by a virtual IPP printer
# (ippeveprinter) that keeps every document it receives.
#
#   private_cups.sh start DIR   starts both and writes DIR/server (host:port)
#   private_cups.sh stop DIR    stops the two processes started for DIR
#
# Nothing outside DIR is touched; the system's own CUPS is never used.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

stop_pid() {
  local file=$1
  [ -f "$file" ] || return 0
  local pid
  pid=$(cat "$file")
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$file"
}

if [ "$cmd" = stop ]; then
  stop_pid "$dir/cupsd.pid.own"
  stop_pid "$dir/ippeve.pid"
  stop_pid "$dir/dbus.pid"
  exit 0
fi
[ "$cmd" = start ] || { echo "unknown command $cmd" >&2; exit 2; }

for tool in cupsd ippeveprinter lpadmin cupsreject dbus-daemon; do
  PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null || { echo "missing program: $tool" >&2; exit 1; }
done
export PATH=$PATH:/usr/sbin

"$0" stop "$dir"
rm -rf "$dir"
mkdir -p "$dir"/{etc,spool/tmp,cache,state,log,printer}
chmod 0755 "$dir" "$dir"/*

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
pick_port() {
  local p
  for _ in $(seq 100); do
    p=$(( 20000 + RANDOM % 20000 ))
    if port_free "$p"; then echo "$p"; return 0; fi
  done
  return 1
}
wait_port() {
  for _ in $(seq 100); do
    port_free "$1" || return 0
    sleep 0.1
  done
  return 1
}

# ippeveprinter will not start without a D-Bus "system" bus for its DNS-SD
# client; a private bus with no Avahi on it is enough (nothing is announced).
dbus-daemon --session --nofork --address="unix:path=$dir/bus" >"$dir/log/dbus.log" 2>&1 &
echo $! >"$dir/dbus.pid"
for _ in $(seq 50); do [ -S "$dir/bus" ] && break; sleep 0.1; done
[ -S "$dir/bus" ] || { echo "dbus-daemon did not start" >&2; cat "$dir/log/dbus.log" >&2; exit 1; }

ipp_port=$(pick_port)
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus" ippeveprinter -p "$ipp_port" -n localhost -r off -d "$dir/printer" -k \
  -c /bin/true -f application/pdf,application/octet-stream -m "Label" "Etykiety" \
  >"$dir/log/ippeve.log" 2>&1 &
echo $! >"$dir/ippeve.pid"
wait_port "$ipp_port" || { echo "ippeveprinter did not start" >&2; cat "$dir/log/ippeve.log" >&2; exit 1; }

cups_port=$(pick_port)
user=$(id -un)
group=$(id -gn)
system_group=""
if [ "$(id -u)" = 0 ]; then user=lp; group=lp; system_group="SystemGroup root"; chown -R lp:lp "$dir/printer" 2>/dev/null || true; fi
cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ServerBin /usr/lib/cups
DataDir /usr/share/cups
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
User $user
Group $group
$system_group
Sandboxing Relaxed
CONF
cat >"$dir/etc/cupsd.conf" <<CONF
Listen 127.0.0.1:$cups_port
LogLevel info
Browsing No
WebInterface No
DefaultAuthType None
MaxJobs 0
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
DefaultPolicy default
CONF
cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
echo $! >"$dir/cupsd.pid.own"
wait_port "$cups_port" || { echo "cupsd did not start" >&2; cat "$dir/log/"* >&2; exit 1; }

server=127.0.0.1:$cups_port
lpadmin -h "$server" -p Etykiety -E -v "ipp://127.0.0.1:$ipp_port/ipp/print?waitjob=false&waitprinter=false" 2>"$dir/log/lpadmin.err" || {
  cat "$dir/log/lpadmin.err" >&2; exit 1; }
# A second queue that refuses every job.
lpadmin -h "$server" -p Odrzucona -E -v "ipp://127.0.0.1:$ipp_port/ipp/print?waitjob=false&waitprinter=false" 2>>"$dir/log/lpadmin.err" || {
  cat "$dir/log/lpadmin.err" >&2; exit 1; }
cupsreject -h "$server" Odrzucona
echo "$server" >"$dir/server"
echo "$dir/printer" >"$dir/printer_dir"
echo "$server"
