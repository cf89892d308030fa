# shellcheck shell=bash
# The configuration of an nginx whose configuration, logs, temporary folders and pid file all
# live under one folder, so that it touches nothing of the system's nginx; sourced by
# nginx-serve.sh (the tests) and bench/common.sh (the benchmarks).

# nginx_conf ROOT LISTEN RATE LOG_FORMAT [HTTP_LINES [SERVER_LINES]]: the configuration on standard
# output: ROOT/html served on LISTEN (address:port) at RATE bytes per second per connection (0:
# unlimited), LOG_FORMAT (nginx variables) for ROOT/logs/access.log, the directives HTTP_LINES in
# the http block and SERVER_LINES in the server block.
nginx_conf() {
  local root=$1 listen=$2 rate=$3 format=$4 http_lines=${5:-} server_lines=${6:-} user_line=""
  # A master started by root hands its workers to an unprivileged user, which could not read the
  # caller's private folder; they keep root here (the servers listen on private addresses).
  if [ "$(id -u)" = 0 ]; then
    user_line="user root root;"
  fi
  cat <<CONF
$user_line
daemon off;
master_process on;
worker_processes 1;
pid $root/nginx.pid;
error_log $root/logs/error.log warn;
events { worker_connections 64; }
http {
  log_format served '$format';
  access_log $root/logs/access.log served;
  client_body_temp_path $root/tmp/body;
  proxy_temp_path $root/tmp/proxy;
  fastcgi_temp_path $root/tmp/fastcgi;
  uwsgi_temp_path $root/tmp/uwsgi;
  scgi_temp_path $root/tmp/scgi;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  limit_rate $rate;
  $http_lines
  server {
    listen $listen;
    root $root/html;
    $server_lines
  }
}
CONF
}
