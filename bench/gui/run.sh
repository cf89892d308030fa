#!/usr/bin/env bash
# Start to the first painted frame, the program's main window against a bare Qt window of the same
# size, each started RUNS times (default 15) on a private Xvfb with xcompmgr, the two kinds taking
# turns so that a machine that speeds up or slows down meanwhile weighs on both alike; prints the
# medians and their ratio. Then the event loop's longest blocked time during a 256 MiB download.
# Runs inside a private session bus, as a desktop session has one (set SESSION_BUS=0 to run without
# one: Qt's accessibility layer then tries to launch a bus at the first window and waits for it).
# usage: bench/gui/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ "${SESSION_BUS:-1}" = 1 ]; then
  exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
build=${1:-build}
runs=${2:-15}
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
xcompmgr >/dev/null 2>&1 &
pids+=($!)
sleep 1

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
cp "$build/bench/gui/first_frame_bench" "$work/"
for _ in $(seq "$runs"); do
  for kind in bare main; do "$work/first_frame_bench" "$kind" 2>/dev/null >> "$work/$kind.txt"; done
done
bare=$(median < "$work/bare.txt")
main=$(median < "$work/main.txt")
echo "first painted frame, median of $runs starts: bare window $bare ms, main window $main ms," \
  "ratio $(awk -v a="$main" -v b="$bare" 'BEGIN { printf "%.2f", a / b }')"

"$build/bench/gui/loop_block_bench" "$build/tools/mirror/corvina-mirror" 256 2>/dev/null
