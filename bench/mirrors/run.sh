#!/usr/bin/env bash
# Mirrors benchmark: one file from several loopback nginx servers. Not a test. Three tables,
# the tools taking turns in every run, medians of RUNS runs:
#  1. two mirrors at 8 MiB/s per connection (nginx limit_rate 8m), the same SIZE file:
#     corvina-fetch with both URLs (4 connections to each), curl with one, aria2c -x8 -s8 -k1M
#     with both;
#  2. a slow mirror (1 MiB/s per connection) and a fast one (8 MiB/s): corvina-fetch with both,
#     either first, against corvina-fetch with the fast one alone over 4 and over 8 connections;
#  3. one unthrottled mirror and a BIG_SIZE file: corvina-fetch (one connection and four) and
#     curl, into a folder on disk and into a tmpfs folder (/dev/shm).
# corvina-fetch flushes the file to disk before it takes its name, so curl and aria2c are timed
# together with `sync FILE`. Every output is compared with the package (cmp); a difference ends
# the run with a failure.
#   usage: run.sh [BUILD_DIR]     (default: build; needs corvina-fetch and corvina-mirror built)
#   env:   RUNS (default 5), SIZE (default 256M), BIG_SIZE (default 1G), sizes in
#          corvina-mirror's notation; TMPFS (default /dev/shm) for the tmpfs folder
set -euo pipefail

. "$(dirname "$0")/../common.sh" "${1:-}"
runs=${RUNS:-5}
size=${SIZE:-256M}
big_size=${BIG_SIZE:-1G}
tmpfs=${TMPFS:-/dev/shm}
require nginx curl aria2c cmp /usr/bin/time
if [ ! -d "$tmpfs" ] || [ "$(stat -f -c %T "$tmpfs")" != tmpfs ]; then
  echo "$tmpfs is not a tmpfs folder (set TMPFS)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/corvina-mirrors-XXXXXX")
shm=$(mktemp -d "$tmpfs/corvina-mirrors-XXXXXX")
cleanup() {
  stop_nginx
  rm -rf "$work" "$shm"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# serve_file NAME RATE FILE: nginx serving FILE (hard-linked, so that every server has the same
# bytes and the same Last-Modified) at RATE per connection; sets url_NAME.
serve_file() {
  local root=$work/$1
  mkdir -p "$root/html"
  ln "$3" "$root/html/package.bin"
  start_nginx "$root" "$2"
  printf -v "url_$1" 'http://127.0.0.1:%s/package.bin' "$nginx_port"
}

mkdir -p "$work/files" "$work/out"
package=$work/files/package.bin
big=$work/files/big.bin
"$mirror" --package "$size" --write "$package"
"$mirror" --package "$big_size" --write "$big"
serve_file fast1 8m "$package"
serve_file fast2 8m "$package"
serve_file slow 1m "$package"
serve_file free 0 "$big"
url_fast1=${url_fast1:?} url_fast2=${url_fast2:?} url_slow=${url_slow:?} url_free=${url_free:?}

# The other tools' commands, run by sh with the output file as $1 and the URLs after it; the data
# is on disk before they end.
# shellcheck disable=SC2016
curl_sync='curl -s -o "$1" "$2" && sync "$1"'
# shellcheck disable=SC2016
aria2c_sync='aria2c -q -x8 -s8 -k1M --file-allocation=none --allow-overwrite=true \
  --auto-file-renaming=false -d "$(dirname "$1")" -o "$(basename "$1")" "$2" "$3" && sync "$1"'

# command_of TOOL OUT: the command line of TOOL writing OUT, in cmd.
command_of() {
  local out=$2
  case $1 in
    fetch-both) cmd=("$fetch" -q "$url_fast1" "$url_fast2" "$out") ;;
    curl) cmd=(sh -c "$curl_sync" sh "$out" "$url_fast1") ;;
    aria2c-both) cmd=(sh -c "$aria2c_sync" sh "$out" "$url_fast1" "$url_fast2") ;;
    fetch-slow+fast) cmd=("$fetch" -q "$url_slow" "$url_fast1" "$out") ;;
    fetch-fast+slow) cmd=("$fetch" -q "$url_fast1" "$url_slow" "$out") ;;
    fetch-fast-c4) cmd=("$fetch" -q --connections 4 "$url_fast1" "$out") ;;
    fetch-fast-c8) cmd=("$fetch" -q --connections 8 "$url_fast1" "$out") ;;
    fetch-disk | fetch-tmpfs) cmd=("$fetch" -q "$url_free" "$out") ;;
    fetch-c4-disk | fetch-c4-tmpfs) cmd=("$fetch" -q --connections 4 "$url_free" "$out") ;;
    curl-disk | curl-tmpfs) cmd=(sh -c "$curl_sync" sh "$out" "$url_free") ;;
    *) echo "unknown tool $1" >&2; exit 1 ;;
  esac
}

declare -A results
# measure TOOL OUT EXPECTED: one timed run; its seconds, CPU seconds and peak RSS (KiB) go to
# results[TOOL].
measure() {
  local tool=$1 out=$2 expected=$3 start end
  rm -f "$out" "$out.tmp" "$out.sdc" "$out.aria2"
  # Every tool starts on a quiet disk: what the one before left to write is not billed to it.
  sync
  command_of "$tool" "$out"
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$work/time.txt" "${cmd[@]}" >"$work/tool.out" 2>&1 \
    || { echo "$tool failed" >&2; cat "$work/tool.out" "$work/time.txt" >&2; exit 1; }
  end=$(date +%s.%N)
  cmp "$expected" "$out" || { echo "FAILED: $tool wrote a file that differs from the package" >&2; exit 1; }
  read_time "$work/time.txt"
  results[$tool]+="$(awk -v s="$start" -v e="$end" -v u="$time_user" -v y="$time_sys" -v r="$time_rss" \
    'BEGIN {printf "%.3f %.3f %.3f %.3f %d", e - s, u + y, u, y, r}')"$'\n'
  printf '  %-16s %8.2f s  cpu %6.2f s  rss %7d KiB\n' "$tool" \
    "$(awk -v s="$start" -v e="$end" 'BEGIN {print e - s}')" \
    "$(awk -v u="$time_user" -v y="$time_sys" 'BEGIN {print u + y}')" "$time_rss"
}

# column TOOL N: the median of field N of the tool's runs.
column() { printf '%s' "${results[$1]}" | awk -v n="$2" '{print $n}' | median; }

# table TITLE BYTES REF1 REF2 TOOL...: medians, and the time and CPU ratios to REF1 and REF2.
table() {
  local title=$1 bytes=$2 ref1=$3 ref2=$4 tool
  shift 4
  echo
  echo "$title"
  printf '%-16s %8s %8s %8s %8s %8s %8s %9s %9s %9s %9s\n' tool "s" "MiB/s" "cpu s" "user s" \
    "sys s" "rss MiB" "t/$ref1" "t/$ref2" "cpu/$ref1" "cpu/$ref2"
  for tool in "$@"; do
    awk -v t="$tool" -v b="$bytes" -v s="$(column "$tool" 1)" -v c="$(column "$tool" 2)" \
        -v u="$(column "$tool" 3)" -v y="$(column "$tool" 4)" -v r="$(column "$tool" 5)" \
        -v s1="$(column "$ref1" 1)" -v s2="$(column "$ref2" 1)" \
        -v c1="$(column "$ref1" 2)" -v c2="$(column "$ref2" 2)" \
        'BEGIN {printf "%-16s %8.2f %8.1f %8.2f %8.2f %8.2f %8.1f %9.2f %9.2f %9.2f %9.2f\n",
                t, s, b / s / 1048576, c, u, y, r / 1024, s / s1, s / s2,
                (c1 > 0 ? c / c1 : 0), (c2 > 0 ? c / c2 : 0)}'
  done
}

bytes=$(stat -c %s "$package")
big_bytes=$(stat -c %s "$big")
pair_tools=(fetch-both curl aria2c-both)
slow_tools=(fetch-slow+fast fetch-fast+slow fetch-fast-c4 fetch-fast-c8)
free_tools=(fetch-disk fetch-c4-disk curl-disk fetch-tmpfs fetch-c4-tmpfs curl-tmpfs)
for run in $(seq "$runs"); do
  echo "run $run of $runs"
  for tool in "${pair_tools[@]}" "${slow_tools[@]}"; do
    measure "$tool" "$work/out/package.bin" "$package"
  done
  for tool in "${free_tools[@]}"; do
    case $tool in
      *-tmpfs) measure "$tool" "$shm/big.bin" "$big" ;;
      *) measure "$tool" "$work/out/big.bin" "$big" ;;
    esac
  done
done
rm -f "$work/out/package.bin" "$work/out/big.bin" "$shm/big.bin"

echo
echo "Medians of $runs runs; s: wall seconds, MiB/s: size / s, cpu s: user + sys seconds,"
echo "rss MiB: peak resident memory; t/X and cpu/X: time and CPU as a multiple of tool X's."
table "1. $bytes bytes from two mirrors at 8 MiB/s per connection:" \
  "$bytes" curl aria2c-both "${pair_tools[@]}"
table "2. $bytes bytes from a slow (1 MiB/s per connection) and a fast (8 MiB/s) mirror:" \
  "$bytes" fetch-fast-c4 fetch-fast-c8 "${slow_tools[@]}"
table "3. $big_bytes bytes from one unthrottled mirror, into a folder on disk and on tmpfs:" \
  "$big_bytes" curl-disk curl-tmpfs "${free_tools[@]}"

goal=$(awk -v p="$(column fetch-slow+fast 1)" -v q="$(column fetch-fast+slow 1)" \
  -v f="$(column fetch-fast-c4 1)" 'BEGIN {m = (p > q ? p : q); printf "%.2f", m / f}')
echo
echo "slow+fast pair, the slower order, against the fast mirror alone over 4 connections:" \
  "${goal}x (goal: at most 1.15x)"
