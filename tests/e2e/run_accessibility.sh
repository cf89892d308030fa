#!/usr/bin/env bash
# Screen readers: the real program on a virtual X server with a private session bus and the
# accessibility bus and registry of at-spi2-core started as a desktop starts them, read through
# AT-SPI (pyatspi) page by page and held against stock Qt widgets (the baseline program): every
# control's role, name and Press action, the window roles, the progress bar's value. The Press
# actions drive the program: they download, install, and open the browser from the failure
# dialog.
# usage: run_accessibility.sh PROGRAM BASELINE MIRROR PRIMARY_PORT
set -euo pipefail
. "$(dirname "$0")/e2e_common.sh"
enter_private_network "$0" "$@"
if [ -z "${CORVINA_A11Y_BUS:-}" ]; then
  export CORVINA_A11Y_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi

program=$1 baseline=$2 mirror=$3 port=$4
size=$((3 * 1024 * 1024))
table="$(dirname "$0")/atspi_table.py"

. "$(dirname "$0")/../support/script.sh"
. "$(dirname "$0")/desktop.sh"
use_work_folder
use_private_folders
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/bin" "$work/app"
use_recording_opener
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
cp "$program" "$work/app/corvina"
target="$work/app/Corvina/$package_name"

start_x 1280x1024
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
a11y_bus() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1
}
wait_for 10 a11y_bus || fail "no accessibility bus"

"$baseline" >/dev/null 2>&1 &
baseline_pid=$!
pids+=("$baseline_pid")
/usr/bin/python3 "$table" baseline "$baseline_pid" > "$work/baseline.json" || fail "no stock baseline"
kill "$baseline_pid"
echo "stock Qt: $(cat "$work/baseline.json")"

start_mirror() { # extra switches...
  "$mirror" --package "$size" --path "$package_path" --port "$port" "$@" > "$work/mirror.out" 2>&1 &
  mirror_pid=$!
  pids+=("$mirror_pid")
  wait_for 10 grep -q listening "$work/mirror.out" || fail "mirror did not start"
}
stop_mirror() { kill "$mirror_pid"; wait "$mirror_pid" 2>/dev/null || true; }
check() { /usr/bin/python3 "$table" check "$program_pid" "$1" "$work/baseline.json"; }
press() { /usr/bin/python3 "$table" press "$program_pid" "$1" "$2" "$work/baseline.json"; }
complete() { [ -f "$target" ] && [ "$(stat -c %s "$target")" -eq "$size" ]; }
opened() { # TEXT: the opener was asked for it, and the program ended with status 255
  wait_for 10 grep -qF "$1" "$work/opened.txt" 2>/dev/null || fail "$1 was not opened"
  local status=0
  wait_for 20 sh -c "! kill -0 $program_pid 2>/dev/null" || fail "the program did not end"
  wait "$program_pid" || status=$?
  [ "$status" -eq 255 ] || fail "exit status $status instead of 255"
}

# The failure dialog; its browser link pressed.
start_mirror --down-after 1M
start_program
check start
press Corvina 立即下载
check failure
press 提示信息 点击下载安装包
opened "http://127.0.0.1:$port$package_path"
stop_mirror

# A whole download: progress, the finished page, 立即安装 pressed.
rm -f "$target" "$target.tmp" "$target.sdc" "$work/opened.txt"
start_mirror --rate $((512 * 1024))
start_program
press Corvina 立即下载
wait_for 10 test -s "$target.tmp" || fail "the download did not start"
check progress
wait_for 30 complete || fail "the download did not complete"
check finished
press Corvina 立即安装
opened "$target" # as a path or a file URL

# The question about the package on disk: an alert; 取消 pressed keeps the package.
start_program
press Corvina 立即下载
check question
press 确认信息 取消
sleep 1
complete || fail "the package went away"
stop_program
stop_mirror
stop_x
echo "accessibility: all rows passed"
