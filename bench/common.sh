# shellcheck shell=bash
# Shared by the download benchmarks; sourced. Sets the paths of the tools of a build (repo,
# build, fetch, mirror) from the benchmark's own folder and BUILD_DIR (default build/), keeps the
# started nginx servers in nginx_pids, and sends every tool straight to the servers, past any
# proxy.
#   usage: . "$(dirname "$0")/../common.sh" "${1:-}"

bench_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$bench_here/.." && pwd)
# shellcheck source=tests/tools/support/nginx-conf.sh
. "$repo/tests/tools/support/nginx-conf.sh"
build=$(cd "${1:-$repo/build}" && pwd)
fetch=$build/cli/corvina-fetch
mirror=$build/tools/mirror/corvina-mirror
nginx_pids=()
# A command that start_nginx runs nginx through, e.g. nsenter into another network namespace.
nginx_via=()
export no_proxy='*' NO_PROXY='*'
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY

# require COMMAND...: ends the benchmark when a tool of the build or a command is missing.
require() {
  local tool
  for tool in "$fetch" "$mirror"; do
    [ -x "$tool" ] || { echo "missing $tool: build corvina-fetch and corvina-mirror first" >&2; exit 1; }
  done
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
  done
}

# start_nginx ROOT RATE [ADDRESS [CONF]]: nginx serving ROOT/html on a random port of ADDRESS
# (default 127.0.0.1; another port when it turns out to be taken) at RATE per connection (0:
# unlimited), CONF (nginx directives) added to its http block, run through nginx_via; sets
# nginx_port. Its configuration, logs and temporary folders live under ROOT. The access log,
# ROOT/logs/access.log, has a line per request: the time it ended (s), the status, the
# connection's number and the request's number on it, the body bytes sent, the request's
# seconds, the request line and its Range header.
start_nginx() {
  local root=$1 rate=$2 address=${3:-127.0.0.1} conf=${4:-} pid
  mkdir -p "$root/html" "$root/logs" "$root/tmp"
  for _ in 1 2 3 4 5; do
    nginx_port=$((20000 + RANDOM % 40000))
    # shellcheck disable=SC2016 # nginx's variables, not the shell's
    nginx_conf "$root" "$address:$nginx_port" "$rate" \
      '$msec $status $connection $connection_requests $body_bytes_sent $request_time $request Range:$http_range' \
      "$conf" >"$root/nginx.conf"
    "${nginx_via[@]}" nginx -p "$root/" -c "$root/nginx.conf" -e "$root/logs/error.log" \
      >"$root/nginx.out" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      if curl -s -o /dev/null "http://$address:$nginx_port/"; then
        nginx_pids+=("$pid")
        return
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "nginx did not start" >&2
  cat "$root/nginx.out" "$root/logs/error.log" >&2
  exit 1
}

stop_nginx() {
  local pid
  for pid in "${nginx_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  nginx_pids=()
}

# read_time FILE: user and sys seconds and peak RSS (KiB) from /usr/bin/time -v's FILE, in
# time_user, time_sys and time_rss.
# shellcheck disable=SC2034 # read by the sourcing benchmark
read_time() {
  time_user=$(awk -F': ' '/User time/ {print $2}' "$1")
  time_sys=$(awk -F': ' '/System time/ {print $2}' "$1")
  time_rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$1")
}

# The median of the numbers on standard input, one per line.
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
