#!/usr/bin/env bash
# Soak of the real HalvorixService: N items (default 1000) with Interval 1
# against a local nginx and ping on loopback for M minutes (default 10).
# Prints resident memory and open file descriptors each minute, then the
# fewest checks any item logged.
#   bench/service_soak.sh [items] [minutes]
# SERVICE names another build of the program (scripts/bench.sh uses its own).
set -euo pipefail
cd "$(dirname "$0")/.."
ITEMS="${1:-1000}"
MINUTES="${2:-10}"
SERVICE="${SERVICE:-build/service/HalvorixService}"
[ -x "$SERVICE" ] || { echo "build first: $SERVICE is missing"; exit 1; }

WORK="$(mktemp -d /tmp/halvorix-soak-XXXXXX)"
DATA="$WORK/Tovrin Website Monitor"
mkdir -p "$DATA/logs" "$WORK/nginx/logs"
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$WORK/nginx/nginx.conf" <<NGINX
daemon off;
user root;
worker_processes 1;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  server {
    listen 127.0.0.1:$PORT;
    location / { return 200 "Welcome to the soak server\n"; }
  }
}
NGINX
taskset -c 0 nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" &
NGINX_PID=$!
SERVICE_PID=""
cleanup() {
  [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null || true
  kill "$NGINX_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
sleep 0.5

{
  for i in $(seq 1 "$ITEMS"); do
    if [ $((i % 10)) -eq 0 ]; then
      printf '[Item %d]\r\nServiceType=5\r\nHost=127.0.0.1\r\nInterval=1\r\nRunOnStartUp=1\r\n\r\n' "$i"
    else
      printf '[Item %d]\r\nServiceType=0\r\nHost=http://127.0.0.1:%d/\r\nInterval=1\r\nRunOnStartUp=1\r\nhttp_Method=1\r\nhttp_ShouldContain=1\r\nhttp_Keyword=Welcome\r\nhttp_ConnectTimeout=5\r\nhttp_ReadTimeout=5\r\n\r\n' "$i" "$PORT"
    fi
  done
} > "$DATA/MonitorItems.txt"

HALVORIX_COMMON_APPDATA="$WORK" taskset -c 1 "$SERVICE" 2>"$WORK/service.log" &
SERVICE_PID=$!
printf '%-8s %14s %10s\n' minute "resident KiB" "open fds"
for m in $(seq 1 "$MINUTES"); do
  sleep 60
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$SERVICE_PID/status")
  fds=$(ls "/proc/$SERVICE_PID/fd" | wc -l)
  printf '%-8s %14s %10s\n' "$m" "$rss" "$fds"
done
kill "$SERVICE_PID"; wait "$SERVICE_PID" 2>/dev/null || true; SERVICE_PID=""
min=$(for f in "$DATA"/logs/*.txt; do wc -l < "$f"; done | sort -n | head -1)
errors=$(cat "$DATA"/logs/*.txt | grep -c '^Error' || true)
echo "fewest checks logged by one item: $min (of about $((MINUTES * 60)) possible); error lines: $errors"
echo "target: memory and descriptors flat after the first minute (growth under 5 %), no item starved"
