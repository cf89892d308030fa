#!/usr/bin/env bash
# The real program end to end under a virtual X server, driven by real clicks:
#   1. a download from the first line lands byte-identical beside the program, the install button
#      opens it through the desktop opener and the program ends with status 255;
#   2. a download cut by the mirror logs the failure and shows the failure dialog; 重新下载 resumes
#      from the data on disk and completes.
# usage: run_e2e.sh PROGRAM MIRROR PRIMARY_PORT [SCREENSHOT_DIR]
set -euo pipefail

program=$1 mirror=$2 port=$3 shots=${4:-}
package_path='/uploads/Corvina（Vestamar）（完整安装包）.exe'
package_name='Corvina（Vestamar）（完整安装包）.exe'
size=$((6 * 1024 * 1024))

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# wait_for SECONDS COMMAND...: polls until the command succeeds.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# A desktop opener that only records what it was asked to open, percent-decoded.
mkdir -p "$work/bin"
cat > "$work/bin/xdg-open" <<OPENER
#!/usr/bin/env bash
printf '%b\n' "\$(printf '%s' "\$1" | sed 's/%/\\\\x/g')" >> "$work/opened.txt"
OPENER
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

mkdir -p "$work/app"
cp "$program" "$work/app/corvina"
target="$work/app/Corvina/$package_name"

start_mirror() { # extra switches...
  "$mirror" --package "$size" --path "$package_path" --port "$port" --log "$work/mirror.log" "$@" \
    > "$work/mirror.out" 2>&1 &
  mirror_pid=$!
  pids+=("$mirror_pid")
  wait_for 10 grep -q listening "$work/mirror.out" || fail "mirror did not start"
}
stop_mirror() { kill "$mirror_pid"; wait "$mirror_pid" 2>/dev/null || true; }

start_program() {
  (cd "$work" && exec "$work/app/corvina") &
  program_pid=$!
  pids+=("$program_pid")
  wait_for 30 xdotool search --name '^Corvina$' >/dev/null || fail "no main window"
  sleep 1
}

# Clicks at a point given in main-window coordinates (the window sits at 428, 161).
click_main() { xdotool mousemove $((428 + $1)) $((161 + $2)) click 1; }
# Page controls sit 4 pixels inside the page area, which starts below the 241-pixel banner.
click_page() { click_main $((4 + $1)) $((245 + $2)); }

shot() { [ -z "$shots" ] || import -window root "$shots/$1.png"; }

complete() { [ -f "$target" ] && [ "$(stat -c %s "$target")" -eq "$size" ]; }

# --- 1. download, install -------------------------------------------------------------------
start_mirror --rate $((2 * 1024 * 1024))
start_program
shot start-page
click_page $((199 + 107)) $((42 + 28))      # 立即下载
sleep 1.5
shot progress-page
wait_for 60 complete || fail "package did not arrive"
"$mirror" --package "$size" --verify "$target" || fail "package differs from the source"
sleep 1
shot finished-page
click_page $((209 + 97)) $((81 + 24))       # 立即安装
wait_for 20 test -s "$work/opened.txt" || fail "the installer was not opened"
grep -qxF "file://$target" "$work/opened.txt" || fail "opened $(cat "$work/opened.txt") instead of $target"
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 255 ] || fail "exit status $status instead of 255"
stop_mirror

# --- 2. failure, failure dialog, retry resumes ----------------------------------------------
rm -f "$target" "$work/mirror.log"
cut=$((1024 * 1024))
start_mirror --drop-after "$cut" --drop-count 1
start_program
click_page $((199 + 107)) $((42 + 28))      # 立即下载
log_has_failure() { grep -qs '\[Information\] 下载失败ds' "$work"/app/Corvina/Log/corvina_*.log; }
wait_for 30 log_has_failure || fail "no failure line in the log"
sleep 1.5
shot failure-dialog
partial=$(stat -c %s "$target.tmp")
[ "$partial" -gt 0 ] || fail "nothing kept on disk"
# 重新下载 on the failure dialog at (482, 281): its bottom bar starts 41 pixels above the bottom.
xdotool mousemove $((482 + 331 + 33)) $((281 + 120 + 8 + 13)) click 1
wait_for 60 complete || fail "retry did not complete"
"$mirror" --package "$size" --verify "$target" || fail "resumed package differs from the source"
grep -qi "range: *bytes=$partial-" "$work/mirror.log" || {
  cat "$work/mirror.log" >&2; fail "retry did not resume at $partial"; }
kill "$program_pid"
