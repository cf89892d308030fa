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

# A master started by root hands its workers to an unprivileged user, which could not read the
# caller's private folder; they keep root here (the server listens on loopback only).
user_line=""
if [ "$(id -u)" = 0 ]; then
  user_line="user root root;"
fi

cat > "$root/nginx.conf" <<CONF
$user_line
daemon off;
master_process on;
worker_processes 1;
pid $root/nginx.pid;
error_log $root/logs/error.log warn;
events { worker_connections 64; }
http {
  log_format ranges '\$request Range:\$http_range \$status \$body_bytes_sent';
  access_log $root/logs/access.log ranges;
  client_body_temp_path $root/tmp/body;
  proxy_temp_path $root/tmp/proxy;
  fastcgi_temp_path $root/tmp/fastcgi;
  uwsgi_temp_path $root/tmp/uwsgi;
  scgi_temp_path $root/tmp/scgi;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  $limit_zone
  server {
    listen 127.0.0.1:$port;
    root $root/html;
    limit_rate $rate;
    $limit_lines
  }
}
CONF

exec nginx -p "$root/" -c "$root/nginx.conf" -e "$root/logs/error.log"
