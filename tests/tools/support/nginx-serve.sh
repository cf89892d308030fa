#!/usr/bin/env bash
# Runs nginx in the foreground, serving ROOT/html on 127.0.0.1:PORT. Its configuration, logs,
# temporary folders and pid file all live under ROOT, so that it touches nothing of the system's
# nginx. SIGTERM stops it. The access log (ROOT/logs/access.log) records each request line with
# its Range header, e.g. "GET /p.bin HTTP/1.1 Range:bytes=1048576- 206 ...". RATE (bytes per
# second, nginx's limit_rate) slows every response down so that a test can interrupt it.
# PER_CLIENT (above 0) allows a client that many connections at once and answers more with 503
# and "Retry-After: 1", as mirrors that limit their clients do.
#   usage: nginx-serve.sh ROOT PORT [RATE [PER_CLIENT]]
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 4 ]; then
  echo "usage: $0 ROOT PORT [RATE [PER_CLIENT]]" >&2
  exit 64
fi
root=$(cd "$1" && pwd)
port=$2
rate=${3:-0}
per_client=${4:-0}
limit_zone=""
limit_lines=""
if [ "$per_client" -gt 0 ]; then
  # shellcheck disable=SC2016 # nginx's variable, not the shell's
  limit_zone='limit_conn_zone $binary_remote_addr zone=perclient:1m;'
  limit_lines="limit_conn perclient $per_client; limit_conn_status 503; add_header Retry-After 1 always;"
fi
mkdir -p "$root/html" "$root/logs" "$root/tmp"
. "$(dirname "$0")/nginx-conf.sh"
# shellcheck disable=SC2016 # nginx's variables, not the shell's
nginx_conf "$root" "127.0.0.1:$port" "$rate" '$request Range:$http_range $status $body_bytes_sent' \
  "$limit_zone" "$limit_lines" >"$root/nginx.conf"

exec nginx -p "$root/" -c "$root/nginx.conf" -e "$root/logs/error.log"
