# shellcheck shell=bash disable=SC2154 # the sourcing benchmark sets the variables named below
# Shared by the download benchmarks; sourced. Sets the paths of the tools of a build (repo,
# build, fetch, mirror) from the benchmark's own folder and BUILD_DIR (default build/), keeps the
# started nginx servers in nginx_pids, and sends every tool straight to the servers, past any
# proxy. Its helpers for timed runs that take turns read what the benchmark sets: work (its
# folder), runs, limit (seconds), and for each run cmd, out (the file it writes) and expected (the
# package it must equal).
#   usage: . "$(dirname "$0")/../common.sh" "${1:-}"

bench_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$bench_here/.." && pwd)
# shellcheck source=tests/tools/support/nginx-conf.sh
. "$repo/tests/tools/support/nginx-conf.sh"
# shellcheck source=bench/doc.sh
. "$repo/bench/doc.sh"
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
# seconds, the request line and its Range header. A throttled server's socket send buffer is
# nginx_sndbuf where that is set (nginx's listen sndbuf=), else the kernel's.
start_nginx() {
  local root=$1 rate=$2 address=${3:-127.0.0.1} conf=${4:-} pid listen_options=""
  [ "$rate" = 0 ] || [ -z "${nginx_sndbuf:-}" ] || listen_options=" sndbuf=$nginx_sndbuf"
  mkdir -p "$root/html" "$root/logs" "$root/tmp"
  for _ in 1 2 3 4 5; do
    nginx_port=$((20000 + RANDOM % 40000))
    # shellcheck disable=SC2016 # nginx's variables, not the shell's
    nginx_conf "$root" "$address:$nginx_port$listen_options" "$rate" \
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

# own_network ARG...: as root, starts the benchmark again (with ARGs) in a network namespace of its
# own (unshare -n), so that no other traffic on loopback shares its lines; there, brings lo up.
# Call it before anything else. in_own_network tells whether the benchmark runs in one.
own_network() {
  if [ -z "${CORVINA_BENCH_NETNS:-}" ] && [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
    exec env CORVINA_BENCH_NETNS=1 unshare -n bash "$0" "$@"
  fi
  if in_own_network; then
    ip link set lo up
  fi
}
in_own_network() { [ -n "${CORVINA_BENCH_NETNS:-}" ]; }

# pick_tables ALL: the tables of ALL that ROWS names (default: all of them), in tables; ends the
# benchmark on a name not in ALL. wants TABLE tells whether TABLE is among them.
pick_tables() {
  all_tables=$1
  tables=" ${ROWS:-$all_tables} "
  local table_name
  for table_name in $tables; do
    case " $all_tables " in
      *" $table_name "*) ;;
      *) echo "unknown table $table_name in ROWS (tables: $all_tables)" >&2; exit 64 ;;
    esac
  done
}
wants() { [[ $tables == *" $1 "* ]]; }

# stop_pid PID: ends one of this shell's background processes (none when PID is empty).
stop_pid() {
  [ -n "$1" ] || return 0
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# package_of SIZE: the package file of SIZE in corvina-mirror's notation (made on first use, in
# $work/files), in package.
package_of() {
  package=$work/files/package-$1.bin
  mkdir -p "$work/files"
  [ -e "$package" ] || "$mirror" --package "$1" --write "$package"
}

# serve NAME RATE ADDRESS CONF SIZE...: nginx on ADDRESS at RATE per connection, with CONF (see
# start_nginx), its root $work/NAME, serving the package of each SIZE as /package-SIZE.bin (hard
# links, so that every server has the same bytes and the same Last-Modified); sets base_NAME to
# its URL, adds its access log to access_logs and its port to server_ports.
access_logs=()
server_ports=()
serve() {
  local root=$work/$1 rate=$2 address=$3 conf=$4 name=$1 size_name
  shift 4
  mkdir -p "$root/html"
  for size_name in "$@"; do
    package_of "$size_name"
    ln "$package" "$root/html/package-$size_name.bin"
  done
  start_nginx "$root" "$rate" "$address" "$conf"
  printf -v "base_$name" 'http://%s:%s' "$address" "$nginx_port"
  access_logs+=("$root/logs/access.log")
  server_ports+=("$nginx_port")
}

# The other tools' commands, run by sh with the output file as $1 and the URLs (and for aria2c
# its options) after it; the data is on disk before they end. aria2c -M names its output after
# the manifest's file, in the output's folder.
# shellcheck disable=SC2016,SC2034 # the inner shell expands its own arguments
curl_sync='curl -s -o "$1" "$2" && sync "$1"'
# shellcheck disable=SC2016,SC2034
aria2c_sync='out=$1; shift; aria2c -q --file-allocation=none --allow-overwrite=true \
  --auto-file-renaming=false -d "$(dirname "$out")" -o "$(basename "$out")" "$@" && sync "$out"'

# fresh_start: removes the output file out and what the tools keep beside it, empties the
# servers' access logs and flushes the disk, so that a tool's run is not billed for what the one
# before left to write.
fresh_start() {
  local log
  rm -f "$out" "$out.tmp" "$out.sdc" "$out.aria2"
  for log in "${access_logs[@]}"; do
    : >"$log"
  done
  sync
}

# run_timed KEY: runs cmd under /usr/bin/time -v, stopped after limit seconds, its output in
# $work/tool.out; a failure ends the benchmark, and so does an output that differs from the file
# expected. Sets run_start and run_end (date +%s.%N), run_stopped (1 when stopped, else 0) and
# the time_ fields of read_time.
timed=""
run_timed() {
  local status=0
  run_start=$(date +%s.%N)
  # In the background, so that an interrupt reaches the trap at once.
  /usr/bin/time -v -o "$work/time.txt" timeout "$limit" "${cmd[@]}" >"$work/tool.out" 2>&1 &
  timed=$!
  wait "$timed" || status=$?
  timed=""
  run_end=$(date +%s.%N)
  case $status in
    0)
      run_stopped=0
      cmp "$expected" "$out" \
        || { echo "FAILED: $1 wrote a file that differs from the package" >&2; exit 1; }
      ;;
    124) run_stopped=1 ;;
    *) echo "$1 failed" >&2; cat "$work/tool.out" "$work/time.txt" >&2; exit 1 ;;
  esac
  read_time "$work/time.txt"
}

# stop_timed: ends the tool that run_timed runs, if any. timeout runs it in a process group of
# its own, which it ends when it is ended itself.
stop_timed() {
  [ -n "$timed" ] || return 0
  pkill -TERM -P "$timed" || true
  wait "$timed" 2>/dev/null || true
}

# record KEY NOTE [FIELD...]: adds the last run_timed's figures to results[KEY], a line a run:
# seconds, CPU seconds (user + sys, user, sys), peak RSS (KiB), the FIELDs, whether it was
# stopped (1). Prints them in short, with the text NOTE after them.
declare -A results=()
record() {
  local key=$1 note=$2 fields s c r
  shift 2
  fields=$(awk -v s="$run_start" -v e="$run_end" -v u="$time_user" -v y="$time_sys" \
    -v r="$time_rss" 'BEGIN {printf "%.3f %.3f %.3f %.3f %d", e - s, u + y, u, y, r}')
  results[$key]+="$fields${*:+ $*} $run_stopped"$'\n'
  read -r s c _ _ r <<<"$fields"
  printf '  %-20s %8.2f s  cpu %6.2f s  rss %7d KiB%s%s\n' "$key" "$s" "$c" "$r" "$note" \
    "$([ "$run_stopped" = 0 ] || echo "  stopped after $limit s")"
}

# medians KEY: the medians of every field of KEY's runs (see record), on one line.
medians() {
  local n fields
  fields=$(printf '%s' "${results[$1]}" | awk 'NR == 1 {print NF}')
  for n in $(seq "$fields"); do
    printf '%s' "${results[$1]}" | awk -v n="$n" '{print $n}' | median
  done | tr '\n' ' '
}

# ratios "KEY REF..." N: the median of KEY's field N (1: time, 2: CPU) as a multiple of each
# REF's.
ratios() {
  local key ref mine
  read -r key _ <<<"$1"
  mine=$(medians "$key" | awk -v n="$2" '{print $n}')
  for ref in ${1#* }; do
    awk -v a="$mine" -v b="$(medians "$ref" | awk -v n="$2" '{print $n}')" \
      'BEGIN {printf " %9.2f", (b > 0 ? a / b : 0)}'
  done
}

# ratio KEY REF N: the median of KEY's field N (see record; 1: time, 2: CPU) over REF's, in x.xx
# form.
ratio() {
  awk -v a="$(medians "$1" | awk -v n="$3" '{print $n}')" \
    -v b="$(medians "$2" | awk -v n="$3" '{print $n}')" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'
}
# ratio_worse "KEY..." REF N: the highest ratio of the KEYs' field N over REF's.
ratio_worse() {
  local key
  for key in $1; do ratio "$key" "$2" "$3"; echo; done | sort -g | tail -n 1
}
# verdict VALUE OP GOAL: "met" or "missed" for VALUE against the goal VALUE OP GOAL (<= or >=).
verdict() {
  awk -v v="$1" -v g="$3" -v op="$2" \
    'BEGIN {print ((op == "<=" ? v <= g : v >= g) ? "met" : "missed")}'
}
# goal TEXT VALUE OP GOAL: "TEXT VALUEx (met the goal of at most GOALx)", at least for OP >=.
goal() {
  echo "$1 ${2}x ($(verdict "$2" "$3" "$4") the goal of at $([ "$3" = "<=" ] && echo most || echo least) ${4}x)"
}

# The columns of print_table's tables before the ratios, each "NAME|FORMAT|EXPRESSION": a row's
# cell is the awk EXPRESSION printed with FORMAT (printf), of the medians of the key's runs (see
# record: $1 seconds, $2 CPU, $3 user, $4 sys and $5 RSS KiB, then the benchmark's fields) and n,
# the size of the file expected (command_of KEY, the benchmark's, sets it). The benchmark sets
# columns, from standard_columns and its own.
# shellcheck disable=SC2016 # awk's fields
standard_columns=('s|%8.2f|$1' 'MiB/s|%8.1f|n / $1 / 1048576' 'cpu s|%8.2f|$2' 'user s|%8.2f|$3'
  'sys s|%8.2f|$4' 'rss MiB|%8.1f|$5 / 1024')
columns=("${standard_columns[@]}")

# cells KEY: KEY's cells under columns.
cells() {
  local column name format expression program=""
  for column in "${columns[@]}"; do
    IFS='|' read -r name format expression <<<"$column"
    program+="printf \" $format\", $expression; "
  done
  command_of "$1"
  medians "$1" | awk -v n="$(stat -c %s "$expected")" "{ $program }"
}

# The ratio columns of print_table's tables, each "NAME|N": the median of the key's field N (see
# record) as a multiple of each reference's, headed NAME/REF. The benchmark may add its own.
ratio_columns=('t|1' 'cpu|2')

# print_table TITLE LABELS ROW...: a table of the medians; each ROW is "KEY REF...", whose ratio
# columns (ratio_columns) take KEY's fields as multiples of each REF's, under the names in LABELS;
# the other columns are those of columns.
print_table() {
  local title=$1 labels=$2 row key label n column width=20
  shift 2
  for row in "$@"; do
    read -r key _ <<<"$row"
    [ ${#key} -le "$width" ] || width=${#key}
  done
  echo "$title"
  printf '%-*s' "$width" tool
  for column in "${columns[@]}"; do printf ' %8s' "${column%%|*}"; done
  for column in "${ratio_columns[@]}"; do
    for label in $labels; do printf ' %9s' "${column%%|*}/$label"; done
  done
  echo
  for row in "$@"; do
    read -r key _ <<<"$row"
    printf '%-*s' "$width" "$key"
    cells "$key"
    for column in "${ratio_columns[@]}"; do ratios "$row" "${column#*|}"; done
    echo
  done
  for row in "$@"; do
    read -r key _ <<<"$row"
    n=$(printf '%s' "${results[$key]}" | awk '{n += $NF} END {print n}')
    [ "$n" = 0 ] || echo "$key: stopped after $limit s in $n of $runs runs: its times are lower" \
      "bounds, and the CPU and memory of a tool run by sh are lost with it."
  done
}

# show_table TABLE TITLE LABELS LEGEND...: when TABLE is wanted, print_table TITLE LABELS with its
# rows (TABLE_rows) and the lines LEGEND under it, on standard output and into TABLE's block of
# docs/benchmarks.md (see doc.sh).
show_table() {
  wants "$1" || return 0
  local -n shown_rows=$1_rows
  local text
  text=$(print_table "$2" "$3" "${shown_rows[@]}" && printf '%s\n' "${@:4}")
  printf '\n%s\n' "$text"
  doc_table "$1${doc_suffix:-}" "$text"
}

# bytes_of SIZE: the size in bytes of the package of SIZE, 0 when it was not made.
bytes_of() { stat -c %s "$work/files/package-$1.bin" 2>/dev/null || echo 0; }

# take_turns: runs runs; in each, measure KEY (the benchmark's) once for every KEY that begins a
# row of a wanted table, the tables in the order of all_tables, the rows of TABLE in TABLE_rows.
take_turns() {
  local table_name row key
  local -A measured
  for run in $(seq "$runs"); do
    echo "run $run of $runs"
    measured=()
    for table_name in $all_tables; do
      wants "$table_name" || continue
      local -n table_rows=${table_name}_rows
      for row in "${table_rows[@]}"; do
        read -r key _ <<<"$row"
        [ -z "${measured[$key]:-}" ] || continue
        measure "$key"
        measured[$key]=1
      done
      unset -n table_rows
    done
  done
}
