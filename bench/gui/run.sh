#!/usr/bin/env bash
# Start to the first painted frame, the program's main window against a bare Qt window of the same
# size, each started RUNS times (default 15) on a private Xvfb with xcompmgr, the two kinds taking
# turns so that a machine that speeds up or slows down meanwhile weighs on both alike; prints the
# medians and their ratio. Then the event loop's longest blocked time during a 256 MiB download:
# with no desktop services (straight, and with a 10 s stall), and with the system's desktop
# services on private session and system buses whose services take 2 s to answer every call
# (slow_desktop.py; SLOW_BUS=0 leaves that out), followed by the calls they saw.
# Runs inside a private session bus, as a desktop session has one (set SESSION_BUS=0 to run without
# one: Qt's accessibility layer then tries to launch a bus at the first window and waits for it).
# What it prints goes into docs/benchmarks.md too (see ../doc.sh; DOC names another file, DOC=
# none).
# usage: bench/gui/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ "${SESSION_BUS:-1}" = 1 ]; then
  exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
here=$(dirname "$0")
# shellcheck source=tests/support/script.sh
source "$here/../../tests/support/script.sh"
# shellcheck source=bench/doc.sh
source "$here/../doc.sh"
doc_env+=(SESSION_BUS SLOW_BUS)
build=${1:-build}
runs=${2:-15}
doc_args=${2:+ $*}
use_work_folder
# report: standard input to standard output and to the report that goes into docs/benchmarks.md.
report() { tee -a "$work/report"; }

start_xvfb
DISPLAY=$display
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
  "ratio $(awk -v a="$main" -v b="$bare" 'BEGIN { printf "%.2f", a / b }')" | report

bench=("$build/bench/gui/loop_block_bench" "$build/tools/mirror/corvina-mirror" 256)
"${bench[@]}" 2>/dev/null | report
if [ "${SLOW_BUS:-1}" != 1 ]; then
  doc_table window "$(cat "$work/report")"
  exit 0
fi

# start_bus NAME: a dbus-daemon of its own; its address in $work/NAME.
start_bus() {
  dbus-daemon --session --nofork --print-address=1 >"$work/$1" &
  pids+=($!)
  wait_for 10 test -s "$work/$1" || fail "dbus-daemon did not start"
}
start_bus session
start_bus system
DBUS_SESSION_BUS_ADDRESS=$(cat "$work/session") DBUS_SYSTEM_BUS_ADDRESS=$(cat "$work/system")
export DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS
/usr/bin/python3 "$here/slow_desktop.py" >"$work/services" 2>"$work/calls" &
pids+=($!)
wait_for 10 grep -q ready "$work/services" || fail "slow_desktop.py did not start"
echo "with the desktop services, each answering after 2 s:" | report
"${bench[@]}" --desktop 2>/dev/null | report
sleep 1 # the calls sent last reach the services
echo "calls the slow services saw: $(sed 's/^call //' "$work/calls" | sort | uniq -c |
  awk '{ n = $1; $1 = ""; printf "%s%s x%d", sep, substr($0, 2), n; sep = ", " }')" | report
doc_table window "$(cat "$work/report")"
