# shellcheck shell=bash
# Shared by the download benchmarks; sourced. Sets the paths of the tools of a build (repo,
# build, fetch, mirror, serve) from the benchmark's own folder and BUILD_DIR (default build/),
# keeps the started nginx servers in nginx_pids, and sends every tool straight to loopback.
#   usage: . "$(dirname "$0")/../common.sh" "${1:-}"

bench_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$bench_here/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
fetch=$build/cli/corvina-fetch
mirror=$build/tools/mirror/corvina-mirror
serve=$repo/tests/tools/support/nginx-serve.sh
nginx_pids=()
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

# start_nginx ROOT RATE: nginx serving ROOT/html on a random loopback port (another one when it
# turns out to be taken) at RATE per connection (0: unlimited); sets nginx_port.
start_nginx() {
  local root=$1 rate=$2 pid
  for _ in 1 2 3 4 5; do
    nginx_port=$((20000 + RANDOM % 40000))
    bash "$serve" "$root" "$nginx_port" "$rate" >"$root/nginx.out" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      if curl -s -o /dev/null "http://127.0.0.1:$nginx_port/"; then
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
  cat "$root/nginx.out" >&2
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
