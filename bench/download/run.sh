#!/usr/bin/env bash
# Download benchmark: a 1 GiB package served by nginx on loopback, fetched 5 times each by
# corvina-fetch, curl -o, curl -o followed by sync FILE (the data on disk before the command
# ends, as corvina-fetch guarantees before it renames the file) and wget -O in turn. Prints the
# median throughput, user + sys CPU seconds and peak resident memory of each tool, and the ratios
# to curl, and writes them into docs/benchmarks.md (see ../doc.sh). Not a test.
#   usage: run.sh [BUILD_DIR]     (default: build; needs corvina-fetch and corvina-mirror built)
#   env:   RUNS (default 5), SIZE (default 1G, in corvina-mirror's notation), DOC (the file the
#          table is written into, default docs/benchmarks.md; empty: none)
set -euo pipefail

. "$(dirname "$0")/../common.sh" "${1:-}"
doc_env+=(SIZE)
runs=${RUNS:-5}
package_size=${SIZE:-1G}
require nginx curl wget /usr/bin/time

work=$(mktemp -d "${TMPDIR:-/tmp}/corvina-bench-XXXXXX")
cleanup() {
  stop_nginx
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/root/html" "$work/out"
package=$work/root/html/package.bin
"$mirror" --package "$package_size" --write "$package"
bytes=$(stat -c %s "$package")
start_nginx "$work/root" 0
url=http://127.0.0.1:$nginx_port/package.bin

out=$work/out/package.bin
# shellcheck disable=SC2016 # the inner shell expands its own arguments
curl_then_sync='curl -s -o "$1" "$2" && sync "$1"'
command_of() {
  case $1 in
    corvina-fetch) cmd=("$fetch" "$url" "$out") ;;
    curl) cmd=(curl -s -o "$out" "$url") ;;
    curl+sync) cmd=(sh -c "$curl_then_sync" sh "$out" "$url") ;;
    wget) cmd=(wget -q -O "$out" "$url") ;;
  esac
}

tools=(corvina-fetch curl curl+sync wget)
declare -A results
for run in $(seq "$runs"); do
  for tool in "${tools[@]}"; do
    rm -f "$out" "$out.tmp" "$out.sdc"
    # Every tool starts on a quiet disk: what the one before left to write is not billed to it.
    sync
    start=$(date +%s.%N)
    command_of "$tool"
    /usr/bin/time -v -o "$work/time.txt" "${cmd[@]}" >/dev/null 2>&1 \
      || { echo "$tool failed (run $run)" >&2; cat "$work/time.txt" >&2; exit 1; }
    end=$(date +%s.%N)
    got=$(stat -c %s "$out")
    [ "$got" = "$bytes" ] || { echo "$tool wrote $got bytes, expected $bytes" >&2; exit 1; }
    if [ "$run" = 1 ]; then
      "$mirror" --package "$package_size" --verify "$out" || { echo "$tool: content differs" >&2; exit 1; }
    fi
    read_time "$work/time.txt"
    mbps=$(awk -v b="$bytes" -v s="$start" -v e="$end" 'BEGIN {printf "%.1f", b / (e - s) / 1048576}')
    cpu=$(awk -v u="$time_user" -v s="$time_sys" 'BEGIN {printf "%.3f", u + s}')
    results[$tool]+="$mbps $cpu $time_rss"$'\n'
    printf '  run %d %-14s %8s MiB/s  cpu %6ss  rss %7s KiB\n' "$run" "$tool" "$mbps" "$cpu" "$time_rss"
  done
done
rm -f "$out"

declare -A med_mbps med_cpu med_rss
for tool in "${tools[@]}"; do
  med_mbps[$tool]=$(printf '%s' "${results[$tool]}" | awk '{print $1}' | median)
  med_cpu[$tool]=$(printf '%s' "${results[$tool]}" | awk '{print $2}' | median)
  med_rss[$tool]=$(printf '%s' "${results[$tool]}" | awk '{print $3}' | median)
done

table=$(
  echo "Medians of $runs runs, $bytes bytes from nginx on 127.0.0.1 (the ratio is to curl):"
  printf '%-14s %12s %7s %12s %7s %14s %7s\n' tool "MiB/s" ratio "cpu s" ratio "peak rss KiB" ratio
  for tool in "${tools[@]}"; do
    awk -v t="$tool" -v m="${med_mbps[$tool]}" -v c="${med_cpu[$tool]}" -v r="${med_rss[$tool]}" \
        -v cm="${med_mbps[curl]}" -v cc="${med_cpu[curl]}" -v cr="${med_rss[curl]}" \
        'BEGIN {printf "%-14s %12.1f %7.2f %12.3f %7.2f %14d %7.2f\n", t, m, m / cm, c, (cc > 0 ? c / cc : 0), r, r / cr}'
  done
)
printf '\n%s\n' "$table"
doc_table loopback "$table"
