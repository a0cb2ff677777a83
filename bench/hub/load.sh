#!/usr/bin/env bash
# Load test of the embedded hub's health route against nginx with one worker
# answering the same body, with the same wrk settings in the same run.
# Prints requests/s, p99 latency and the hub/nginx ratio; passes or fails
# nothing. Usage: bench/hub/load.sh [build-dir]   (default build/hub-bench);
# extra configure options in TOVIRA_CMAKE_ARGS.
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$repo/build/hub-bench}"
hub_port="${HUB_PORT:-18040}"
nginx_port="${NGINX_PORT:-18041}"
duration="${DURATION:-10s}"

if ! command -v wrk >/dev/null || ! command -v nginx >/dev/null || ! command -v curl >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  if ! ls /var/lib/apt/lists/*_Packages >/dev/null 2>&1; then
    apt-get update
  fi
  apt-get install -y --no-install-recommends wrk nginx-light curl
fi

# shellcheck disable=SC2086
cmake -S "$repo" -B "$build" -G Ninja -DTOVIRA_BUILD_BENCH=ON ${TOVIRA_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target hub_serve -j 2 >/dev/null

work="$(mktemp -d)"
hub_pid=""
nginx_pid=""
cleanup() {
  [ -n "$hub_pid" ] && kill "$hub_pid" 2>/dev/null && wait "$hub_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

body='{"status":"ok","role":"desktop_hub","tickets_count":0}'
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_requests 1000000;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    location = /api/health {
      add_header Access-Control-Allow-Origin "*";
      default_type application/json;
      return 200 '$body';
    }
  }
}
CONF

HOME="$work" "$build/bench/hub/hub_serve" "$hub_port" >"$work/hub.out" &
hub_pid=$!
nginx -p "$work" -c "$work/nginx.conf" &
nginx_pid=$!

for port in "$hub_port" "$nginx_port"; do
  for _ in $(seq 50); do
    curl -sf "http://127.0.0.1:$port/api/health" >/dev/null 2>&1 && break
    sleep 0.1
  done
done
echo "hub:   $(curl -s -i "http://127.0.0.1:$hub_port/api/health" | tr -d '\r' | tr '\n' '|')"
echo "nginx: $(curl -s -i "http://127.0.0.1:$nginx_port/api/health" | tr -d '\r' | tr '\n' '|')"

run_wrk() {
  wrk -t1 -c16 -d"$duration" --latency "http://127.0.0.1:$1/api/health"
}
rps_of() { awk '/^Requests\/sec:/ {print $2}'; }
p99_of() { awk '$1 == "99%" {print $2}'; }

hub_out="$(run_wrk "$hub_port")"
nginx_out="$(run_wrk "$nginx_port")"

hub_rps="$(rps_of <<<"$hub_out")"
nginx_rps="$(rps_of <<<"$nginx_out")"
printf '%-6s %12s req/s   p99 %s\n' hub "$hub_rps" "$(p99_of <<<"$hub_out")"
printf '%-6s %12s req/s   p99 %s\n' nginx "$nginx_rps" "$(p99_of <<<"$nginx_out")"
awk -v h="$hub_rps" -v n="$nginx_rps" 'BEGIN { printf "ratio  hub/nginx = %.2f (goal >= 0.60)\n", h / n }'
