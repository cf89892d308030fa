#!/usr/bin/env bash
# Mirrors benchmark: one file from several nginx mirrors, as users on distant, rate-limited lines
# meet them. Not a test. The tools take turns in every run, and each table shows the medians of
# RUNS runs. Every output is compared with the package (cmp); a difference ends the run with a
# failure. corvina-fetch flushes the file to disk before it takes its name, so curl and aria2c
# (-x8 -s8 -k1M) are timed together with `sync FILE`. The tables, which ROWS picks (seconds a
# run with the default sizes, here):
#   pair     two mirrors at 8 MiB/s per connection (nginx limit_rate 8m), a SIZE file:
#            corvina-fetch with both URLs (4 connections to each), curl with one, aria2c with
#            both. (40 s)
#   slow     a slow mirror (1 MiB/s per connection) and a fast one (8 MiB/s), either first, 8
#            connections in all: corvina-fetch --connections 8 and aria2c, each against itself
#            on the fast mirror alone (corvina-fetch also over 4 connections there); a file of
#            each of SIZES. (60 s)
#   free     one unthrottled mirror and a BIG_SIZE file: corvina-fetch (one connection and four)
#            and curl, into a folder on disk and into a tmpfs folder (TMPFS). (15 s)
#   latency  two far mirrors at 8 MiB/s per connection, a file of each of LATENCY_SIZES at each
#            round trip of RTTS: corvina-fetch --connections 8 against aria2c, both URLs. (100 s)
#   dead     a dead mirror first (its address drops every packet: a connection attempt is never
#            answered, not refused) and a good one at 8 MiB/s, 8 connections in all: time to the
#            first byte and in all, against the good mirror alone; a SIZE file. The tools' own
#            time-outs and LIMIT rule its length. (165 s)
#   limited  a mirror that serves 2 connections per client and answers more with 503 and
#            Retry-After: 1 (nginx limit_conn), first, beside a good one, both at 8 MiB/s; then
#            the same with 429: time, and the requests the limited mirror refused (counted in
#            its access log); a file of each of SIZES. (40 s)
#   trickle  a mirror at 2 KiB/s per connection first and a good one at 8 MiB/s, 8 connections in
#            all, a TRICKLE_SIZE file: against the good mirror alone. aria2c never ends here: its
#            runs are stopped after LIMIT. (130 s)
#   requests two mirrors at 8 MiB/s per connection, a REQUESTS_SIZE file, 8 connections in all:
#            corvina-fetch with 4 to each (the default) and with --connections 8, against
#            aria2c; the req and tcp columns and their ratios are the point. (5 s)
#   line     two unthrottled mirrors behind a line like a user's (see below): LINE_RTT ms round
#            trip and the wirefilter options LINE (a bandwidth cap, a queue, some loss); a file
#            of each of LINE_SIZES, corvina-fetch --connections 8 against aria2c. (60 s)
# nginx's limit_rate lets the first second's worth of every response (8 MiB at 8m) go at once,
# so a file of up to 8 MiB a connection comes faster than the rate, as from such a real mirror.
# Columns: s wall seconds, MiB/s size / s, first s seconds to the first byte, cpu s user + sys
# seconds, rss MiB peak resident memory, req the requests and tcp the TCP connections the servers
# saw (their access logs: a line per request, with its connection's number; each run waits until
# the servers have closed its connections, so that every request is logged), refused the
# requests answered 429 or 503, t/X, cpu/X, req/X and tcp/X the same as multiples of the row's
# reference X (named under each table). Under the tables, each goal with the figure it is held to.
# The first byte is seen from outside the tool: the script polls every 10 ms for data in the
# file the tool writes (FILE.tmp for corvina-fetch, FILE for curl and aria2c). aria2c writes
# through its own disk cache (16 MiB), which holds its first byte back a little.
# As root the benchmark starts itself again in a network namespace of its own (unshare -n), so
# that no other traffic on loopback shares its lines and it may drop packets: the dead mirror is
# 127.0.0.2, whose packets an nftables rule drops. The far mirrors of the latency table listen on
# 10.253.0.2 and 10.253.0.3 in a second namespace, joined to the first by two tap devices with
# vde_switch and wirefilter between them. This kernel has no netem, so wirefilter makes the
# delay: it holds every frame RTT/2 ms each way, while both ends are the kernel's TCP, so that
# connection set-up, slow start and windows meet the real round trip. The 0 ms round trip crosses
# the same line without delay. The line table's mirrors, 10.253.0.4 and 10.253.0.5, sit behind
# the same line with its options LINE added (wirefilter -b: bytes/s, shared by all connections,
# -c: the queue in bytes, beyond which frames are dropped, -l: the percentage lost, each way);
# nginx's limit_rate is off there, so that, as on a user's line, a new request wins nothing.
# Without root, latency, dead and line are skipped. Run it pinned to quiet
# cores (taskset -c CPUS run.sh): the servers and the line share them with the tools.
#   usage: run.sh [BUILD_DIR]     (default: build; needs corvina-fetch and corvina-mirror built)
#   env:   ROWS   the tables, in any order; they print in the order above
#                 (default: "pair slow free latency dead limited trickle requests line")
#          RUNS   runs of every table (default 5)
#          LIMIT  seconds after which a tool's run is stopped (default 90); the table says so
#                 under it: that row's times are lower bounds
#          SIZE (default 256M), BIG_SIZE (default 1G), LATENCY_SIZES (default "16M 64M 256M 1G"),
#                 SIZES (the slow and limited tables', default "64M SIZE"), TRICKLE_SIZE
#                 (default 32M), REQUESTS_SIZE (default 64M), LINE_SIZES (default "64M 256M"):
#                 file sizes in corvina-mirror's notation
#          RTTS   the latency table's round trips in ms, even numbers (default "0 50")
#          LINE_RTT  the line table's round trip in ms, even (default 50)
#          LINE   the line table's wirefilter options (default "-b 12M -c 655360 -l 0.1": 12 MiB/s,
#                 a queue of one round trip's worth at 50 ms, 0.1% of the frames lost)
#          TMPFS  the free table's tmpfs folder (default /dev/shm)
#          LOGS   a folder to keep the servers' access logs of every run in, as KEY-RUN/NAME.log
#                 (default: none); start_nginx in ../common.sh tells their fields
#          DOC    the file the tables are written into (default docs/benchmarks.md; empty: none)
#          SNDBUF the throttled servers' socket send buffer (nginx's listen sndbuf=, e.g. 256k;
#                 default the kernel's, which grows to 4 MiB on loopback). limit_rate sends what
#                 the socket takes and then sleeps until its rate allows that much: with the
#                 kernel's buffer an answer of up to 4 MiB comes at once, and one a little longer
#                 waits up to half a second for its last bytes; with 256k the rate holds from the
#                 first byte. The tables' blocks are then written as TABLE-sndbuf.
set -euo pipefail

. "$(dirname "$0")/../common.sh" "${1:-}"
own_network "$@"
pick_tables "pair slow free latency dead limited trickle requests line"
doc_env+=(LIMIT SIZE BIG_SIZE LATENCY_SIZES SIZES TRICKLE_SIZE REQUESTS_SIZE LINE_SIZES RTTS LINE_RTT
  LINE TMPFS SNDBUF)
nginx_sndbuf=${SNDBUF:-}
[ -z "$nginx_sndbuf" ] || doc_suffix=-sndbuf
if ! in_own_network; then
  for table_name in latency dead line; do
    if wants "$table_name"; then
      echo "skipping $table_name: it needs root, for a network namespace of its own" >&2
      tables=${tables/ $table_name / }
    fi
  done
fi
runs=${RUNS:-5}
limit=${LIMIT:-90}
keep_logs=${LOGS:-}
[ -z "$keep_logs" ] || keep_logs=$(mkdir -p "$keep_logs" && cd "$keep_logs" && pwd)
size=${SIZE:-256M}
big_size=${BIG_SIZE:-1G}
latency_sizes=${LATENCY_SIZES:-16M 64M 256M 1G}
# shellcheck disable=SC2086 # a list of sizes
sizes=$(printf '%s\n' ${SIZES:-64M $size} | awk '!seen[$0]++' | tr '\n' ' ')
trickle_size=${TRICKLE_SIZE:-32M}
requests_size=${REQUESTS_SIZE:-64M}
line_sizes=${LINE_SIZES:-64M 256M}
rtts=${RTTS:-0 50}
user_rtt=${LINE_RTT:-50}
user_line=${LINE:--b 12M -c 655360 -l 0.1}
tmpfs=${TMPFS:-/dev/shm}
require nginx curl aria2c cmp timeout pkill ss /usr/bin/time
! { wants latency || wants line; } || require ip nsenter vde_switch wirefilter
! wants dead || require nft
if wants free && { [ ! -d "$tmpfs" ] || [ "$(stat -f -c %T "$tmpfs")" != tmpfs ]; }; then
  echo "$tmpfs is not a tmpfs folder (set TMPFS)" >&2
  exit 1
fi
for rtt in $rtts $user_rtt; do
  [[ $rtt =~ ^[0-9]*[02468]$ ]] || { echo "RTTS: $rtt is not an even number of ms" >&2; exit 64; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/corvina-mirrors-XXXXXX")
shm=""
! wants free || shm=$(mktemp -d "$tmpfs/corvina-mirrors-XXXXXX")
line=$work/line
watcher=""
line_pids=()
far=()
cleanup() {
  [ -z "$watcher" ] || kill "$watcher" 2>/dev/null || true
  stop_timed
  stop_nginx
  line_down
  rm -rf "$work" "$shm"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# line_up: the far namespace and the line to it (see the header). vde_switch and wirefilter read
# commands on standard input and end at its end: theirs is a FIFO that this shell holds open.
line_up() {
  local far_pid
  mkdir -p "$line"
  mkfifo "$line/hold"
  exec 3<>"$line/hold"
  unshare -n sleep infinity &
  far_pid=$!
  line_pids+=("$far_pid")
  while [ "$(readlink "/proc/$far_pid/ns/net")" = "$(readlink /proc/self/ns/net)" ]; do
    kill -0 "$far_pid" || { echo "no far namespace" >&2; exit 1; }
    sleep 0.01
  done
  far=(nsenter --net="/proc/$far_pid/ns/net")
  "${far[@]}" ip link set lo up
  ip tuntap add dev cvnear mode tap
  "${far[@]}" ip tuntap add dev cvfar mode tap
  "${far[@]}" vde_switch --hub --tap cvfar --sock "$line/switch" <&3 >"$line/switch.log" 2>&1 &
  line_pids+=("$!")
  for _ in $(seq 100); do
    [ ! -S "$line/switch/ctl" ] || break
    sleep 0.02
  done
  ip addr add 10.253.0.1/24 dev cvnear
  ip link set cvnear up
  for address in 10.253.0.2 10.253.0.3 10.253.0.4 10.253.0.5; do
    "${far[@]}" ip addr add "$address/24" dev cvfar
  done
  "${far[@]}" ip link set cvfar up
  line_set 0 ""
}

# line_set RTT OPTIONS: a new wirefilter on the line, RTT/2 ms each way, with the wirefilter
# OPTIONS added (split at spaces); when the far mirrors are up, waits until they answer through
# it. line_now tells the line's round trip and options, as "RTT|OPTIONS".
line_filter=""
line_now=""
line_set() {
  local base ready
  stop_pid "$line_filter"
  # shellcheck disable=SC2086 # options
  wirefilter -v "$line/switch:tap://cvnear" -d $(($1 / 2)) $2 <&3 >>"$line/filter.log" 2>&1 &
  line_filter=$!
  line_now="$1|$2"
  for _ in $(seq 100); do
    ready=1
    for base in "$base_far1" "$base_far2" "$base_user1" "$base_user2"; do
      [ -z "$base" ] || curl -s -o /dev/null "$base/" || ready=0
    done
    [ "$ready" = 0 ] || return 0
    sleep 0.05
  done
  echo "the far mirrors do not answer through the line" >&2
  cat "$line/filter.log" >&2
  exit 1
}

line_down() {
  local pid
  stop_pid "$line_filter"
  for pid in "${line_pids[@]}"; do
    stop_pid "$pid"
  done
  line_pids=()
}

# The servers' URLs, set by serve; empty for those that the chosen tables do not need.
base_fast1="" base_fast2="" base_slow="" base_free="" base_limited503="" base_limited429=""
base_far1="" base_far2="" base_dead="" base_trickle="" base_user1="" base_user2=""

# limit_conf STATUS: 2 connections per client address; STATUS and Retry-After: 1 for more.
limit_conf() {
  printf '%s\n' "limit_conn_zone \$binary_remote_addr zone=per_client:1m;" \
    "limit_conn per_client 2;" "limit_conn_status $1;" \
    "map \$status \$retry_after { $1 1; default \"\"; }" \
    "add_header Retry-After \$retry_after always;"
}

# The sizes that the fast mirrors serve, for the chosen tables.
fast1_sizes=() fast2_sizes=()
! { wants pair || wants dead; } || fast1_sizes+=("$size")
# shellcheck disable=SC2206 # a list of sizes
! { wants slow || wants limited; } || fast1_sizes+=($sizes)
! wants trickle || fast1_sizes+=("$trickle_size")
! wants requests || { fast1_sizes+=("$requests_size") && fast2_sizes+=("$requests_size"); }
! wants pair || fast2_sizes+=("$size")
mapfile -t fast1_sizes < <(printf '%s\n' "${fast1_sizes[@]}" | awk 'NF && !seen[$0]++')
mapfile -t fast2_sizes < <(printf '%s\n' "${fast2_sizes[@]}" | awk 'NF && !seen[$0]++')

mkdir -p "$work/files" "$work/out"
[ ${#fast1_sizes[@]} = 0 ] || serve fast1 8m 127.0.0.1 "" "${fast1_sizes[@]}"
[ ${#fast2_sizes[@]} = 0 ] || serve fast2 8m 127.0.0.1 "" "${fast2_sizes[@]}"
# shellcheck disable=SC2086 # a list of sizes
! wants slow || serve slow 1m 127.0.0.1 "" $sizes
! wants free || serve free 0 127.0.0.1 "" "$big_size"
if wants limited; then
  # shellcheck disable=SC2086
  serve limited503 8m 127.0.0.1 "$(limit_conf 503)" $sizes
  # shellcheck disable=SC2086
  serve limited429 8m 127.0.0.1 "$(limit_conf 429)" $sizes
fi
! wants trickle || serve trickle 2k 127.0.0.1 "" "$trickle_size"
if wants dead; then
  nft -f - <<'NFT'
table inet corvina_bench {
  chain input {
    type filter hook input priority 0; policy accept;
    ip daddr 127.0.0.2 drop
  }
}
NFT
  base_dead=${base_fast1/127.0.0.1/127.0.0.2}
fi
if wants latency || wants line; then
  line_up
  nginx_via=("${far[@]}")
  if wants latency; then
    # shellcheck disable=SC2086 # a list of sizes
    serve far1 8m 10.253.0.2 "" $latency_sizes
    # shellcheck disable=SC2086
    serve far2 8m 10.253.0.3 "" $latency_sizes
  fi
  if wants line; then
    # shellcheck disable=SC2086
    serve user1 0 10.253.0.4 "" $line_sizes
    # shellcheck disable=SC2086
    serve user2 0 10.253.0.5 "" $line_sizes
  fi
  nginx_via=()
fi

# command_of KEY: the command line of the run KEY in cmd, the file it writes in out, the package
# it fetches in expected and the line it needs in needs_line ("RTT|OPTIONS" as line_now; empty:
# any). KEY is a tool with its mirrors, then, where a table has several sizes, the size and for
# the latency table the round trip after slashes: fetch-far/16M/50ms, fetch-fast/64M.
command_of() {
  local tool file_size rtt
  IFS=/ read -r tool file_size rtt <<<"$1"
  needs_line=""
  [ -z "$rtt" ] || needs_line="${rtt%ms}|"
  case $tool in
    *-line) needs_line="$user_rtt|$user_line" ;;
  esac
  file_size=${file_size:-$size}
  out=$work/out/package.bin
  case $tool in
    *-tmpfs) out=$shm/package.bin ;;
  esac
  case $tool in
    fetch-far | aria2c-far) ;;
    *-disk | *-tmpfs) file_size=$big_size ;;
  esac
  package_of "$file_size"
  expected=$package
  local p=package-$file_size.bin
  local far1=$base_far1/$p far2=$base_far2/$p fast1=$base_fast1/$p fast2=$base_fast2/$p
  local fetch8=("$fetch" -q --connections 8) aria2c=(sh -c "$aria2c_sync" sh "$out" -x8 -s8 -k1M)
  case $tool in
    fetch-both) cmd=("$fetch" -q "$fast1" "$fast2" "$out") ;;
    fetch-both-c8) cmd=("${fetch8[@]}" "$fast1" "$fast2" "$out") ;;
    curl) cmd=(sh -c "$curl_sync" sh "$out" "$fast1") ;;
    aria2c-both) cmd=("${aria2c[@]}" "$fast1" "$fast2") ;;
    fetch-slow+fast) cmd=("${fetch8[@]}" "$base_slow/$p" "$fast1" "$out") ;;
    fetch-fast+slow) cmd=("${fetch8[@]}" "$fast1" "$base_slow/$p" "$out") ;;
    fetch-fast-c4) cmd=("$fetch" -q --connections 4 "$fast1" "$out") ;;
    fetch-fast) cmd=("${fetch8[@]}" "$fast1" "$out") ;;
    aria2c-slow+fast) cmd=("${aria2c[@]}" "$base_slow/$p" "$fast1") ;;
    aria2c-fast+slow) cmd=("${aria2c[@]}" "$fast1" "$base_slow/$p") ;;
    aria2c-fast) cmd=("${aria2c[@]}" "$fast1") ;;
    fetch-disk | fetch-tmpfs) cmd=("$fetch" -q "$base_free/$p" "$out") ;;
    fetch-c4-disk | fetch-c4-tmpfs) cmd=("$fetch" -q --connections 4 "$base_free/$p" "$out") ;;
    curl-disk | curl-tmpfs) cmd=(sh -c "$curl_sync" sh "$out" "$base_free/$p") ;;
    fetch-far) cmd=("${fetch8[@]}" "$far1" "$far2" "$out") ;;
    aria2c-far) cmd=("${aria2c[@]}" "$far1" "$far2") ;;
    fetch-dead+fast) cmd=("${fetch8[@]}" "$base_dead/$p" "$fast1" "$out") ;;
    aria2c-dead+fast) cmd=("${aria2c[@]}" "$base_dead/$p" "$fast1") ;;
    fetch-503+fast) cmd=("${fetch8[@]}" "$base_limited503/$p" "$fast1" "$out") ;;
    aria2c-503+fast) cmd=("${aria2c[@]}" "$base_limited503/$p" "$fast1") ;;
    fetch-429+fast) cmd=("${fetch8[@]}" "$base_limited429/$p" "$fast1" "$out") ;;
    aria2c-429+fast) cmd=("${aria2c[@]}" "$base_limited429/$p" "$fast1") ;;
    fetch-trickle+fast) cmd=("${fetch8[@]}" "$base_trickle/$p" "$fast1" "$out") ;;
    aria2c-trickle+fast) cmd=("${aria2c[@]}" "$base_trickle/$p" "$fast1") ;;
    fetch-line) cmd=("${fetch8[@]}" "$base_user1/$p" "$base_user2/$p" "$out") ;;
    aria2c-line) cmd=("${aria2c[@]}" "$base_user1/$p" "$base_user2/$p") ;;
    *) echo "unknown tool $tool" >&2; exit 1 ;;
  esac
}

# watch_first_byte FILE: polls every 10 ms until FILE.tmp or FILE holds data, then writes the
# time to $work/first.txt.
watch_first_byte() {
  while [ ! -s "$1.tmp" ] && [ ! -s "$1" ]; do
    sleep 0.01
  done
  date +%s.%N >"$work/first.txt"
}

# servers_idle: waits (at most 3 s) until no server holds a connection open, so that the access
# logs have every request of the run: nginx logs a request when it ends, and sees that a client
# has gone only when it next writes (at 2 KiB/s, up to a second later).
servers_idle() {
  local port filter=""
  for port in "${server_ports[@]}"; do
    filter+="${filter:+ or }sport = :$port"
  done
  for _ in $(seq 60); do
    { ss -Htn state established state close-wait "( $filter )"
      [ ${#far[@]} = 0 ] || "${far[@]}" ss -Htn state established state close-wait "( $filter )"
    } | grep -q . || return 0
    sleep 0.05
  done
}

# measure KEY: one timed run (see command_of), stopped after LIMIT seconds; its figures (see
# record), the seconds to the first byte, the requests refused (status 429 or 503 in the servers'
# access logs), and the requests and TCP connections the servers saw go to results[KEY].
measure() {
  local key=$1 first refused requests connections log kept
  command_of "$key"
  [ -z "$needs_line" ] || [ "$needs_line" = "$line_now" ] || line_set "${needs_line%%|*}" "${needs_line#*|}"
  rm -f "$work/first.txt"
  fresh_start
  watch_first_byte "$out" &
  watcher=$!
  run_timed "$key"
  stop_pid "$watcher"
  watcher=""
  first=$run_end
  [ ! -s "$work/first.txt" ] || first=$(<"$work/first.txt")
  first=$(awk -v s="$run_start" -v f="$first" 'BEGIN {printf "%.3f", f - s}')
  servers_idle
  refused=$(cat "${access_logs[@]}" | awk '$2 == 429 || $2 == 503' | wc -l)
  requests=$(cat "${access_logs[@]}" | wc -l)
  connections=$(for log in "${access_logs[@]}"; do awk -v l="$log" '{print l, $3}' "$log"; done \
    | sort -u | wc -l)
  if [ -n "$keep_logs" ]; then
    kept=$keep_logs/${key//\//-}-$run
    mkdir -p "$kept"
    for log in "${access_logs[@]}"; do
      cp "$log" "$kept/$(basename "$(dirname "$(dirname "$log")")").log"
    done
  fi
  record "$key" "  first $(printf '%6.2f' "$first") s  refused $refused  req $requests  tcp $connections" \
    "$first" "$refused" "$requests" "$connections"
}

# The tables' columns: the standard ones with the first byte's seconds after MiB/s, and the
# requests and TCP connections that the servers saw.
# shellcheck disable=SC2016 # awk's fields
columns=("${standard_columns[@]:0:2}" 'first s|%8.2f|$6' "${standard_columns[@]:2}" 'req|%8.1f|$8'
  'tcp|%8.1f|$9')

# shellcheck disable=SC2034 # take_turns and show_table read TABLE_rows by name
pair_rows=("fetch-both curl aria2c-both" "curl curl aria2c-both" "aria2c-both curl aria2c-both")
slow_rows=() limited_rows=() line_rows=()
for file_size in $sizes; do
  s=/$file_size
  slow_rows+=("fetch-slow+fast$s fetch-fast$s aria2c-slow+fast$s" "fetch-fast+slow$s fetch-fast$s aria2c-fast+slow$s"
    "fetch-fast-c4$s fetch-fast$s aria2c-fast$s" "fetch-fast$s fetch-fast$s aria2c-fast$s"
    "aria2c-slow+fast$s aria2c-fast$s aria2c-slow+fast$s" "aria2c-fast+slow$s aria2c-fast$s aria2c-fast+slow$s"
    "aria2c-fast$s aria2c-fast$s aria2c-fast$s")
  limited_rows+=("fetch-503+fast$s fetch-fast$s aria2c-503+fast$s" "aria2c-503+fast$s aria2c-fast$s aria2c-503+fast$s"
    "fetch-429+fast$s fetch-fast$s aria2c-429+fast$s" "aria2c-429+fast$s aria2c-fast$s aria2c-429+fast$s"
    "fetch-fast$s fetch-fast$s aria2c-fast$s" "aria2c-fast$s aria2c-fast$s aria2c-fast$s")
done
for file_size in $line_sizes; do
  line_rows+=("fetch-line/$file_size aria2c-line/$file_size" "aria2c-line/$file_size aria2c-line/$file_size")
done
# shellcheck disable=SC2034
free_rows=("fetch-disk curl-disk" "fetch-c4-disk curl-disk" "curl-disk curl-disk"
  "fetch-tmpfs curl-tmpfs" "fetch-c4-tmpfs curl-tmpfs" "curl-tmpfs curl-tmpfs")
latency_rows=()
for rtt in $rtts; do
  for file_size in $latency_sizes; do
    at=$file_size/${rtt}ms
    latency_rows+=("fetch-far/$at aria2c-far/$at" "aria2c-far/$at aria2c-far/$at")
  done
done
s=/$size
# shellcheck disable=SC2034
dead_rows=("fetch-dead+fast$s fetch-fast$s aria2c-dead+fast$s" "fetch-fast$s fetch-fast$s aria2c-fast$s"
  "aria2c-dead+fast$s aria2c-fast$s aria2c-dead+fast$s" "aria2c-fast$s aria2c-fast$s aria2c-fast$s")
s=/$trickle_size
# shellcheck disable=SC2034
trickle_rows=("fetch-trickle+fast$s fetch-fast$s aria2c-trickle+fast$s" "fetch-fast$s fetch-fast$s aria2c-fast$s"
  "aria2c-trickle+fast$s aria2c-fast$s aria2c-trickle+fast$s" "aria2c-fast$s aria2c-fast$s aria2c-fast$s")
s=/$requests_size
# shellcheck disable=SC2034
requests_rows=("fetch-both$s aria2c-both$s" "fetch-both-c8$s aria2c-both$s" "aria2c-both$s aria2c-both$s")

take_turns
rm -f "$work/out/package.bin"
[ -z "$shm" ] || rm -f "$shm/package.bin"

# The goals, each a line under its table.
slow_goals=() limited_goals=() line_goals=() trickle_goals=() requests_goals=()
for file_size in $sizes; do
  s=/$file_size
  ! wants slow || slow_goals+=("$(goal "slow+fast at $file_size, the slower order, against the fast mirror alone over 8 connections:" \
    "$(ratio_worse "fetch-slow+fast$s fetch-fast+slow$s" "fetch-fast$s" 1)" "<=" 1.05)"
    "$(goal "  and over 4 connections:" "$(ratio_worse "fetch-slow+fast$s fetch-fast+slow$s" "fetch-fast-c4$s" 1)" "<=" 1.15)")
  for status in 503 429; do
    ! wants limited || limited_goals+=("$(goal "$status+fast at $file_size, against aria2c's time:" \
      "$(ratio "fetch-$status+fast$s" "aria2c-$status+fast$s" 1)" "<=" 1.05)")
  done
done
for file_size in $line_sizes; do
  ! wants line || line_goals+=("$(goal "line at $file_size, throughput against aria2c's:" \
    "$(ratio "aria2c-line/$file_size" "fetch-line/$file_size" 1)" ">=" 1.0)")
done
s=/$trickle_size
! wants trickle || trickle_goals+=("$(goal "trickle+fast against the good mirror alone:" \
  "$(ratio "fetch-trickle+fast$s" "fetch-fast$s" 1)" "<=" 1.1)")
for tool in fetch-both fetch-both-c8; do
  for field in 8:requests 9:"TCP connections"; do
    s=/$requests_size
    ! wants requests || requests_goals+=("$(goal "$tool, ${field#*:} against aria2c's:" \
      "$(ratio "$tool$s" "aria2c-both$s" "${field%%:*}")" "<=" 1.25)")
  done
done

bytes=$(bytes_of "$size")
echo
echo "Medians of $runs runs; s: wall seconds, MiB/s: size / s, first s: seconds to the first byte"
echo "(polled every 10 ms), cpu s: user + sys seconds, rss MiB: peak resident memory, req and tcp:"
echo "the requests and TCP connections the servers saw; t/X and cpu/X: time and CPU as a multiple"
echo "of the row's reference X."
alone="alone: the same tool from the fast mirror alone over 8 connections; aria2c: aria2c with the"
show_table pair "pair: $bytes bytes from two mirrors at 8 MiB/s per connection:" "curl aria2c" \
  "curl: curl from one mirror; aria2c: aria2c with both."
show_table slow "slow: a file of each size (after the slash) from a slow (1 MiB/s per connection) and a fast (8 MiB/s) mirror:" \
  "alone aria2c" "$alone" "same mirrors." "${slow_goals[@]}"
show_table free "free: $(bytes_of "$big_size") bytes from one unthrottled mirror, into a folder on disk and on tmpfs:" \
  "curl" "curl: curl into the same folder."
show_table latency "latency: two far mirrors at 8 MiB/s per connection, 8 connections, file size/round trip:" \
  "aria2c" "aria2c: aria2c with the same size and round trip."
alone=${alone/fast mirror/good mirror}
show_table dead "dead: $bytes bytes from a dead mirror (every packet dropped) and a good one at 8 MiB/s:" \
  "alone aria2c" "$alone" "same mirrors."
# shellcheck disable=SC2016
columns+=('refused|%8d|$7')
show_table limited "limited: a file of each size (after the slash) from a mirror that serves 2 connections a client (503 or 429 beyond) and a good one:" \
  "alone aria2c" "$alone" "same mirrors; refused: the limited mirror's 503 or 429 answers." "${limited_goals[@]}"
columns=("${columns[@]:0:${#columns[@]}-1}")
show_table trickle "trickle: $(bytes_of "$trickle_size") bytes from a mirror at 2 KiB/s per connection and a good one at 8 MiB/s:" \
  "alone aria2c" "$alone" "same mirrors." "${trickle_goals[@]}"
ratio_columns+=('req|8' 'tcp|9')
show_table requests "requests: $(bytes_of "$requests_size") bytes from two mirrors at 8 MiB/s per connection, 8 connections in all:" \
  "aria2c" "aria2c: aria2c with both; req/aria2c and tcp/aria2c: requests and TCP connections as a multiple of aria2c's." \
  "${requests_goals[@]}"
ratio_columns=("${ratio_columns[@]:0:2}")
show_table line "line: two unthrottled mirrors behind a line of $user_rtt ms round trip, wirefilter $user_line, 8 connections, a file of each size (after the slash):" \
  "aria2c" "aria2c: aria2c with the same size." "${line_goals[@]}"
