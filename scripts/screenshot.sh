#!/usr/bin/env bash
# Starts the Halvorix main window under Xvfb on a sample data folder whose
# items check servers started here on loopback, lets them run, and saves PNG
# pictures of the main window, the status panel, the item editor of every
# service type and the small dialogs.
# Usage: scripts/screenshot.sh [output folder] [seconds to run first]
set -euo pipefail
cd "$(dirname "$0")/.."

out="$(realpath -m "${1:-screenshots}")"
seconds="${2:-15}"
build="${BUILD_DIR:-build}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target desktop_screenshots >/dev/null

work="$(mktemp -d /tmp/halvorix-shots-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# A small web site, an SMTP server and a database, all local.
mkdir -p "$work/www"
echo '<html><body>Halvorix sample page: status OK</body></html>' > "$work/www/index.html"
http_port="$(free_port)"
/usr/bin/python3 -m http.server "$http_port" --bind 127.0.0.1 --directory "$work/www" >/dev/null 2>&1 &
pids+=($!)
smtp_port="$(free_port)"
/usr/bin/python3 -m aiosmtpd -n -l "127.0.0.1:$smtp_port" >/dev/null 2>&1 &
pids+=($!)
closed_port="$(free_port)"
db="$work/sample.db"
/usr/bin/python3 -c "import sqlite3; c=sqlite3.connect('$db'); c.execute('create table t(x)'); c.commit()"

data="$work/appdata/Tovrin Website Monitor"
mkdir -p "$data/logs"
crlf() { sed 's/$/\r/'; }
crlf > "$data/MonitorItems.txt" <<ITEMS
[Sample web page]
ServiceType=0
Host=http://127.0.0.1:$http_port/index.html
Interval=1
RunOnStartUp=1
FailedTimes=3
MaxrecordListed=99
http_Method=1
http_UserAgent=Halvorix Server Monitor
http_ShouldContain=1
http_Keyword=status OK
[Missing page]
ServiceType=0
Host=http://127.0.0.1:$http_port/missing.html
Interval=2
RunOnStartUp=1
MaxrecordListed=99
http_Method=1
[Closed port]
ServiceType=3
Host=127.0.0.1
Interval=3
RunOnStartUp=1
MaxrecordListed=99
smtp_Port=$closed_port
smtp_ConnectTimeout=2
[Mail relay]
ServiceType=3
Host=127.0.0.1
Interval=2
RunOnStartUp=1
MaxrecordListed=99
smtp_Port=$smtp_port
[Loopback ping]
ServiceType=5
Host=127.0.0.1
Interval=2
RunOnStartUp=1
MaxrecordListed=99
[Inventory database]
ServiceType=7
Host=Driver=SQLite3;Database=$db;Pwd=secret;
SQLStr=select count(*) from t
Interval=5
RunOnStartUp=1
MaxrecordListed=99
[Stopped FTP]
ServiceType=2
Host=127.0.0.1
Interval=60
RunOnStartUp=0
ftp_Port=21
ITEMS

HALVORIX_COMMON_APPDATA="$work/appdata" xvfb-run -a -s "-screen 0 1280x900x24" \
  "$build/tests/desktop_screenshots" "$out" "$seconds"
echo "Pictures are in $out"
