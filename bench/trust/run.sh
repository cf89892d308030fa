#!/usr/bin/env bash
# Trust benchmark: what checking a download against its manifest (Metalink 4: the SHA-256 of the
# whole file and of every piece) costs, and what a mirror that serves wrong bytes costs. Not a
# test. The tools take turns in every run, and each table shows the medians of RUNS runs. Every
# output goes to a tmpfs folder (TMPFS) and is compared with the package (cmp); a difference ends
# the run with a failure. corvina-fetch flushes the file before it takes its name, so curl and
# aria2c are timed together with `sync FILE`. The manifests are written by corvina-manifest
# --piece-length PIECE_LENGTH before the runs, with the URLs of the table's mirrors for aria2c.
# The tables, which ROWS picks (seconds a run with the default sizes, here):
#   cost   one unthrottled nginx mirror and a BIG_SIZE file: corvina-fetch --connections 4
#          without a manifest (fetch) and with one (fetch-meta4: --metalink FILE), aria2c -x4 -s4
#          -k1M with the same manifest (aria2c-meta4: -M FILE; it checks every piece's hash) and
#          without (aria2c), and curl. (10 s)
#   liar   two mirrors at 8 MiB/s per connection (nginx limit_rate 8m, as the mirrors benchmark's
#          pair table), a SIZE file, the manifest: corvina-fetch with both URLs (4 connections to
#          each) and aria2c -x8 -s8 -k1M -M with a manifest that lists both (as the pair
#          table's aria2c; with -x4 it keeps to 4 connections in all), once with both mirrors
#          right (-clean) and once with the second serving a file that differs from the package
#          in the 1 MiB that begins at its middle, with the same size and mtime (-liar). (20 s)
# nginx's limit_rate lets the first second's worth of every response (8 MiB at 8m) go at once.
# Columns: s wall seconds, MiB/s size / s, cpu s user + sys seconds, rss MiB peak resident
# memory, src1 MiB and src2 MiB the body bytes that the first and the second mirror sent (their
# access logs; the second is the lying one in the -liar rows), t/X and cpu/X time and CPU as
# multiples of the row's reference X (named under each table).
# As root the benchmark starts itself again in a network namespace of its own (unshare -n), so
# that no other traffic on loopback shares its lines. Run it pinned to quiet cores (taskset -c
# CPUS run.sh): the servers share them with the tools.
#   usage: run.sh [BUILD_DIR]     (default: build; needs corvina-fetch, corvina-mirror and
#                                 corvina-manifest built)
#   env:   ROWS   the tables, in any order; they print in the order above (default: "cost liar")
#          RUNS   runs of every table (default 5)
#          LIMIT  seconds after which a tool's run is stopped (default 90); the table says so
#                 under it: that row's times are lower bounds
#          SIZE (default 256M, at least 2M), BIG_SIZE (default 1G): file sizes in
#                 corvina-mirror's notation
#          PIECE_LENGTH  the manifests' piece length in bytes (default 1048576)
#          TMPFS  the tmpfs folder the tools write into (default /dev/shm)
#          DOC    the file the tables are written into (default docs/benchmarks.md; empty: none)
set -euo pipefail

. "$(dirname "$0")/../common.sh" "${1:-}"
own_network "$@"
pick_tables "cost liar"
doc_env+=(LIMIT SIZE BIG_SIZE PIECE_LENGTH TMPFS)
runs=${RUNS:-5}
limit=${LIMIT:-90}
size=${SIZE:-256M}
big_size=${BIG_SIZE:-1G}
piece_length=${PIECE_LENGTH:-1048576}
tmpfs=${TMPFS:-/dev/shm}
manifest=$build/tools/manifest/corvina-manifest
require nginx curl aria2c cmp timeout pkill tr dd /usr/bin/time "$manifest"
if [ ! -d "$tmpfs" ] || [ "$(stat -f -c %T "$tmpfs")" != tmpfs ]; then
  echo "$tmpfs is not a tmpfs folder (set TMPFS)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/corvina-trust-XXXXXX")
shm=$(mktemp -d "$tmpfs/corvina-trust-XXXXXX")
cleanup() {
  stop_timed
  stop_nginx
  rm -rf "$work" "$shm"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# write_manifest NAME SIZE URL...: the manifest of the package of SIZE, listing the URLs, as
# $work/NAME.meta4.
write_manifest() {
  local name=$1 url urls=()
  package_of "$2"
  shift 2
  for url in "$@"; do
    urls+=(--url "$url")
  done
  "$manifest" --piece-length "$piece_length" "${urls[@]}" "$package" >"$work/$name.meta4"
}

# lie: the liar server's file becomes a copy of the package whose 1 MiB from the middle on
# differs (every byte one more), with the package's mtime; the package itself stays as it is.
lie() {
  local file=$work/liar/html/package-$size.bin middle
  package_of "$size"
  middle=$(($(stat -c %s "$package") / 2 / 1048576))
  [ "$middle" -gt 0 ] || { echo "SIZE must be at least 2M" >&2; exit 64; }
  rm "$file"
  cp "$package" "$file"
  dd if="$package" bs=1M skip="$middle" count=1 status=none | LC_ALL=C tr '\000-\377' '\001-\377\000' \
    | dd of="$file" bs=1M seek="$middle" count=1 iflag=fullblock conv=notrunc status=none
  touch -r "$package" "$file"
  ! cmp -s "$package" "$file" || { echo "the liar's file does not differ" >&2; exit 1; }
}

# The servers' URLs, set by serve; empty for those that the chosen tables do not need.
base_free="" base_good1="" base_good2="" base_liar=""
if wants cost; then
  serve free 0 127.0.0.1 "" "$big_size"
  write_manifest cost "$big_size" "$base_free/package-$big_size.bin"
fi
if wants liar; then
  for name in good1 good2 liar; do
    serve "$name" 8m 127.0.0.1 "" "$size"
  done
  lie
  write_manifest clean "$size" "$base_good1/package-$size.bin" "$base_good2/package-$size.bin"
  write_manifest liar "$size" "$base_good1/package-$size.bin" "$base_liar/package-$size.bin"
fi

# command_of KEY: the command line of the run KEY (a tool, and what it is given after a dash) in
# cmd, the file it writes in out, the package it must equal in expected, and for the liar table
# the access logs of its first and its second mirror in sources.
command_of() {
  local file_size=$big_size second=good2
  case $1 in
    *-liar) second=liar file_size=$size ;;
    *-clean) file_size=$size ;;
  esac
  package_of "$file_size"
  expected=$package
  out=$shm/package-$file_size.bin
  local p=package-$file_size.bin aria2c=(sh -c "$aria2c_sync" sh "$out" -k1M) second_base=base_$second
  local free=$base_free/$p good1=$base_good1/$p
  sources=()
  [ "$file_size" = "$big_size" ] \
    || sources=("$work/good1/logs/access.log" "$work/$second/logs/access.log")
  case $1 in
    fetch) cmd=("$fetch" -q --connections 4 "$free" "$out") ;;
    fetch-meta4) cmd=("$fetch" -q --connections 4 --metalink "$work/cost.meta4" "$free" "$out") ;;
    aria2c-meta4) cmd=("${aria2c[@]}" -x4 -s4 -M "$work/cost.meta4") ;;
    aria2c) cmd=("${aria2c[@]}" -x4 -s4 "$free") ;;
    curl) cmd=(sh -c "$curl_sync" sh "$out" "$free") ;;
    fetch-clean | fetch-liar)
      cmd=("$fetch" -q --metalink "$work/${1#fetch-}.meta4" "$good1" "${!second_base}/$p" "$out") ;;
    aria2c-clean | aria2c-liar) cmd=("${aria2c[@]}" -x8 -s8 -M "$work/${1#aria2c-}.meta4") ;;
    *) echo "unknown tool $1" >&2; exit 1 ;;
  esac
}

# measure KEY: one timed run (see command_of), stopped after LIMIT seconds; its figures (see
# record) and, in the liar table, the body bytes each of its two mirrors sent go to results[KEY].
measure() {
  local key=$1 log served=() note=""
  command_of "$key"
  fresh_start
  run_timed "$key"
  for log in "${sources[@]}"; do
    served+=("$(awk '{n += $5} END {printf "%d", n}' "$log")")
  done
  [ ${#served[@]} = 0 ] \
    || note=$(awk -v a="${served[0]}" -v b="${served[1]}" \
      'BEGIN {printf "  served %.1f + %.1f MiB", a / 1048576, b / 1048576}')
  record "$key" "$note" "${served[@]}"
}

# shellcheck disable=SC2034 # take_turns and show_table read TABLE_rows by name
cost_rows=("fetch fetch fetch" "fetch-meta4 fetch fetch" "aria2c-meta4 fetch aria2c"
  "aria2c fetch aria2c" "curl fetch curl")
# shellcheck disable=SC2034
liar_rows=("fetch-clean fetch-clean fetch-clean" "fetch-liar fetch-clean fetch-liar"
  "aria2c-clean aria2c-clean fetch-clean" "aria2c-liar aria2c-clean fetch-liar")

take_turns
rm -f "$shm"/*

# The goals, each a line under its table.
cost_goal=() liar_goal=()
if wants cost; then
  speed=$(ratio fetch fetch-meta4 1)
  cpu=$(ratio fetch-meta4 fetch 2)
  cost_goal=("cost: with the manifest, corvina-fetch's throughput ${speed}x")
  cost_goal[0]+=" ($(verdict "$speed" ">=" 0.98) the goal of at least 0.98x) and CPU ${cpu}x"
  cost_goal[0]+=" ($(verdict "$cpu" "<=" 1.7) the goal of at most 1.7x) the same download's without."
fi
if wants liar; then
  slower=$(ratio fetch-liar fetch-clean 1)
  liar_goal=("liar: with a lying second mirror, corvina-fetch takes ${slower}x the clean download's")
  liar_goal[0]+=" time ($(verdict "$slower" "<=" 1.1) the goal of at most 1.1x)."
fi

echo
echo "Medians of $runs runs; s: wall seconds, MiB/s: size / s, cpu s: user + sys seconds, rss MiB:"
echo "peak resident memory; src1/src2 MiB: bytes the first/second mirror sent; t/X and cpu/X: time"
echo "and CPU as a multiple of the row's reference X."
show_table cost "cost: $(bytes_of "$big_size") bytes from one unthrottled mirror into tmpfs, 4 connections, manifest of $piece_length-byte pieces:" \
  "fetch plain" "fetch: corvina-fetch without the manifest; plain: the same tool without the manifest." \
  "${cost_goal[@]}"
# shellcheck disable=SC2016 # awk's fields
columns+=('src1 MiB|%8.1f|$6 / 1048576' 'src2 MiB|%8.1f|$7 / 1048576')
show_table liar "liar: $(bytes_of "$size") bytes from two mirrors at 8 MiB/s per connection, with the manifest; -liar: the second differs in 1 MiB:" \
  "clean fetch" "clean: the same tool with both mirrors right; fetch: corvina-fetch in the same case." \
  "${liar_goal[@]}"
