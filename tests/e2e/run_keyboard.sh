#!/usr/bin/env bash
# Keyboard only: the real program under Openbox on a virtual X server, driven by real keys
# (xdotool) against corvina-mirror on both download lines. Each row starts the program, brings it
# to a page or dialog, types keys (a "?check" step checks something between keys) and checks
# what followed.
# usage: run_keyboard.sh PROGRAM MIRROR PRIMARY_PORT
set -euo pipefail
. "$(dirname "$0")/e2e_common.sh"
enter_private_network "$0" "$@"

program=$1 mirror=$2 port=$3
size=$((2 * 1024 * 1024))

. "$(dirname "$0")/../support/script.sh"
. "$(dirname "$0")/desktop.sh"
use_work_folder
use_private_folders
fail() { echo "FAIL [${row:-}]: $*" >&2; exit 1; }

mkdir -p "$work/bin" "$work/app"
use_recording_opener
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
cp "$program" "$work/app/corvina"
target="$work/app/Corvina/$package_name"

start_x 1280x1024
for attempt in 1 2 3; do # a window manager that did not come up on a busy machine gets another start
  spawn openbox --sm-disable
  wait_for 20 sh -c 'wmctrl -m >/dev/null 2>&1' && break
  [ "$attempt" -lt 3 ] || fail "openbox did not start"
  kill "${desktop_pids[-1]}" 2>/dev/null || true
done

mirror_pids=()
start_mirrors() { # extra switches of both mirrors...
  local line
  rm -f "$work"/mirror*.log
  for line in 1 2; do
    "$mirror" --package "$size" --path "$package_path" --port $((port + line - 1)) \
      --log "$work/mirror$line.log" "$@" > "$work/mirror$line.out" 2>&1 &
    mirror_pids+=($!); pids+=($!)
    wait_for 10 grep -q listening "$work/mirror$line.out" || fail "mirror $line did not start"
  done
}
stop_mirrors() {
  local pid
  for pid in "${mirror_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  mirror_pids=()
}

complete() { [ -f "$target" ] && [ "$(stat -c %s "$target")" -eq "$size" ]; }
# Requests of the package itself (a manifest beside it is asked for before each download).
requests() { grep '^GET' "$work/mirror$1.log" 2>/dev/null | grep -vc '\.meta4' || true; }
# The window with the keyboard focus is the one whose title starts with TITLE (a dialog's title
# may carry the program's name after it).
focused_on() { [[ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" == "$1"* ]]; }
dialog_open() { xdotool search --onlyvisible --name "^$1" >/dev/null 2>&1; }

# Brings the program to PAGE: start, finished (a download done, 立即安装 shown), failure (the
# failure dialog after a cut download) or question (the question about the existing package).
reach() {
  case $1 in
    start) ;;
    finished) xdotool key Return; wait_for 30 complete || fail "no download to finish" ;;
    failure) xdotool key Return; wait_for 30 dialog_open 提示信息 || fail "no failure dialog" ;;
    question) xdotool key Return; wait_for 10 dialog_open 确认信息 || fail "no question" ;;
  esac
  local title=Corvina
  case $1 in failure) title=提示信息 ;; question) title=确认信息 ;; esac
  wait_for 10 focused_on "$title" ||
    fail "$title does not have the keyboard focus: $(xdotool getwindowfocus getwindowname 2>&1)"
  sleep 0.5
}

ended_with_255() {
  local status=0
  wait_for 20 sh -c "! kill -0 $program_pid 2>/dev/null" || fail "the program did not end"
  wait "$program_pid" || status=$?
  [ "$status" -eq 255 ] || fail "exit status $status instead of 255"
}

# Checks, after the keys.
download_from() { wait_for 20 sh -c "grep '^GET' '$work/mirror$1.log' | grep -vq '\.meta4'" || fail "no download from line $1"; }
iconified() { wait_for 5 sh -c "xprop -id $main WM_STATE | grep -q Iconic" || fail "not minimised"; }
opened() { # WHAT: installer | browser
  local expected=$target # a file as a path or a file URL
  [ "$1" = browser ] && expected="http://127.0.0.1:$port$package_path"
  wait_for 10 test -s "$work/opened.txt" || fail "nothing was opened"
  sed 's|^file://||' "$work/opened.txt" | grep -qxF "$expected" ||
    fail "opened $(cat "$work/opened.txt"), not $expected"
  ended_with_255
}
# Both mirrors back after a failure.
mirrors_back() { stop_mirrors; start_mirrors; }
resumed() {
  wait_for 30 sh -c "grep -q 'Range:bytes=[1-9]' '$work/mirror1.log'" || fail "no resumed download"
  wait_for 30 complete || fail "the retry did not complete"
}
downloads_again() { # COUNT: the first line's requests so far
  wait_for 20 sh -c "[ \$(grep -c '^GET' '$work/mirror1.log') -gt $1 ]" || fail "no new download"
  wait_for 30 complete || fail "the new download did not complete"
}
failure_open() { sleep 0.5; dialog_open 提示信息 || fail "the failure dialog closed"; }

# label | the mirrors' switches | page | keys (?check between keys) | check after the keys
table=(
  "Enter downloads from the chosen line||start|Return|download_from 1"
  "Tab to the lines, Right to 联通, Tab on to 立即下载, Enter||start|Tab Right Tab Tab Return|download_from 2"
  "Shift+Tab to the minimise glyph, Space||start|shift+Tab space|iconified"
  "Enter on the finished page installs||finished|Return|opened installer"
  "Esc keeps the failure dialog, Enter retries|--down-after 512K|failure|Escape ?failure_open ?mirrors_back Return|resumed"
  "Shift+Tab to the browser link, Enter|--down-after 512K|failure|shift+Tab Return|opened browser"
  "Tab to the close glyph, Enter, then Enter downloads again|--down-after 512K|failure|Tab Return ?back_on_start ?mirrors_back Return|downloads_again 0"
  "Enter on the question's default button replaces the package||question|Return|downloads_again 0"
)
back_on_start() { wait_for 10 focused_on Corvina || fail "not back on the main window"; sleep 0.5; }

for entry in "${table[@]}"; do
  IFS='|' read -r row switches page keys check <<< "$entry"
  [ "$page" = question ] || rm -f "$target" "$target.tmp" "$target.sdc"
  rm -f "$work/opened.txt"
  # shellcheck disable=SC2086 # the switches are words
  start_mirrors $switches
  start_program
  reach "$page"
  for key in $keys; do
    case $key in
      \?*) "${key#\?}" ;;
      *) xdotool key "$key"; sleep 0.3 ;;
    esac
  done
  $check
  stop_program
  stop_mirrors
  echo "ok: $row"
done
stop_x
echo "keyboard: all rows passed"
