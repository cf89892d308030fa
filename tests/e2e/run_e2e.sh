#!/usr/bin/env bash
# The real program end to end under virtual X servers, driven by real mouse input (xdotool), on
# three desktops: no window manager, Openbox with xcompmgr, Xfwm4 with its own compositor.
#   Without a window manager:
#     1. a download from the first line lands byte-identical beside the program, the install
#        button opens it through the desktop opener and the program ends with status 255;
#     2. a download cut by the mirror logs the failure and shows the failure dialog; 重新下载
#        resumes from the data on disk and completes;
#     3. on a 1024 x 768 screen the window is moved just enough to fit.
#   On every desktop: a banner drag checked mid-drag by screenshot (no stale copy where the window
#   was, the shadow under the moved window where a compositor runs); a right-button drag that ends
#   on its release; a drag and the minimise glyph while the mirror sends nothing.
#   Under the window managers also: another window raised over the program and the program raised
#   again (the shadow stays directly beneath the program's frame); a window-manager close during a
#   download (the stop question; yes ends the process normally with the data kept, and a new start
#   works); the window's size at 120 and 192 dpi.
# usage: run_e2e.sh PROGRAM MIRROR PRIMARY_PORT [SCREENSHOT_DIR]
set -euo pipefail

. "$(dirname "$0")/e2e_common.sh"
enter_private_network "$0" "$@"

program=$1 mirror=$2 port=$3 shots=${4:-}
size=$((6 * 1024 * 1024))
backdrop=204 # grey level of the backdrop window behind the program

. "$(dirname "$0")/../support/script.sh"
. "$(dirname "$0")/desktop.sh"
use_work_folder
use_private_folders
fail() { echo "FAIL [${desktop:-}]: $*" >&2; exit 1; }

use_recording_opener
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

mkdir -p "$work/app"
cp "$program" "$work/app/corvina"
target="$work/app/Corvina/$package_name"

# --- the X server and the desktop ---------------------------------------------------------------

# A light grey backdrop over the whole screen to see the shadow on. A window mapped while a
# window manager is still starting up may stay unmanaged; the backdrop is started again then.
start_backdrop() {
  local attempt id
  for attempt in 1 2 3 4 5; do
    xlogo -fg grey80 -bg grey80 -geometry "$(xwininfo -root | awk '/geometry/ {print $2}')" \
      >/dev/null 2>&1 &
    backdrop_pid=$!
    desktop_pids+=("$backdrop_pid"); pids+=("$backdrop_pid")
    wait_for 10 xdotool search --class xlogo >/dev/null || fail "no backdrop"
    id=$(hex "$(xdotool search --class xlogo | head -1)")
    [ "$desktop" = none ] && return 0
    wait_for 3 managed "$id" && return 0
    kill "$backdrop_pid"; wait "$backdrop_pid" 2>/dev/null || true
  done
  fail "the window manager does not manage windows"
}

start_desktop() { # none | openbox | xfwm4
  desktop=$1
  start_x 1280x1024
  local attempt pid
  for attempt in 1 2 3; do
    case $desktop in
      none) break ;;
      openbox) spawn xcompmgr; spawn openbox --sm-disable ;;
      xfwm4) start_bus; spawn env DBUS_SESSION_BUS_ADDRESS="$bus" xfwm4 --compositor=on ;;
    esac
    wait_for 20 sh -c 'wmctrl -m >/dev/null 2>&1' && break
    # A window manager that did not come up on a busy machine gets another start.
    for pid in "${desktop_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    desktop_pids=()
    [ "$attempt" -lt 3 ] || fail "$desktop did not start"
  done
  start_backdrop
  sleep 0.5
}

# --- the mirror and the program -----------------------------------------------------------------

start_mirror() { # extra switches...
  "$mirror" --package "$size" --path "$package_path" --port "$port" --log "$work/mirror.log" "$@" \
    > "$work/mirror.out" 2>&1 &
  mirror_pid=$!
  pids+=("$mirror_pid")
  wait_for 10 grep -q listening "$work/mirror.out" || fail "mirror did not start"
}
stop_mirror() { kill "$mirror_pid"; wait "$mirror_pid" 2>/dev/null || true; }

# Page controls sit 4 pixels inside the page area, which starts below the 241-pixel banner.
click_page() { click_main $((4 + $1)) $((245 + $2)); }
download_now() { click_page $((199 + 107)) $((42 + 28)); } # 立即下载

shot() { # NAME: the whole screen, kept when a folder was given
  import -window root "$work/shot.png"
  [ -z "$shots" ] || cp "$work/shot.png" "$shots/$1.png"
}
# Red level (0-255) of a pixel of the last shot.
level() { convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r+0.5)]" info:; }

complete() { [ -f "$target" ] && [ "$(stat -c %s "$target")" -eq "$size" ]; }
partial_at_least() { [ -f "$target.tmp" ] && [ "$(stat -c %s "$target.tmp")" -ge "$1" ]; }
compositor_runs() { [ "$desktop" != none ]; }

# --- cases on every desktop ---------------------------------------------------------------------

# Drags the banner with BUTTON by (DX, DY) in small steps and leaves the button down.
drag_banner() { # BUTTON DX DY
  main_geometry
  xdotool mousemove $((win_x + 300)) $((win_y + 100)) mousedown "$1"
  sleep 0.2
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove_relative -- $(($2 / 10)) $(($3 / 10))
    sleep 0.05
  done
  sleep 0.5
}

check_drag_mid_way() {
  main_geometry
  local old_x=$win_x old_y=$win_y
  drag_banner 1 200 150
  shot "mid-drag-$desktop"
  main_geometry
  [[ $win_x -eq $((old_x + 200)) && $win_y -eq $((old_y + 150)) ]] ||
    { xdotool mouseup 1; fail "mid-drag the window is at $win_x,$win_y, not $((old_x + 200)),$((old_y + 150))"; }
  # Where only the old window was, the backdrop shows: no frozen copy of the window.
  local stale
  for stale in "60 60" "150 300" "500 100"; do
    # shellcheck disable=SC2086 # two words: x and y
    set -- $stale
    [ "$(level $((old_x + $1)) $((old_y + $2)))" -eq $backdrop ] ||
      { xdotool mouseup 1; fail "a copy of the window stays at its old place ($stale)"; }
  done
  if compositor_runs; then
    local under
    under=$(level $((win_x + 300)) $((win_y + win_height + 3)))
    [[ $under -lt $((backdrop - 20)) && $under -gt 0 ]] ||
      { xdotool mouseup 1; fail "no shadow under the moved window ($under)"; }
  fi
  xdotool mouseup 1
  sleep 0.3
}

check_right_drag_ends() {
  main_geometry
  local old_x=$win_x old_y=$win_y
  drag_banner 3 100 50
  xdotool mouseup 3
  sleep 0.3
  main_geometry
  [[ $win_x -eq $((old_x + 100)) && $win_y -eq $((old_y + 50)) ]] ||
    fail "the right-button drag put the window at $win_x,$win_y"
  xdotool mousemove_relative -- 80 80
  sleep 0.5
  main_geometry
  [ "$win_x" -eq $((old_x + 100)) ] || fail "the window follows the mouse after the release"
}

shadow_beneath_main() {
  local frame listing
  frame=$(frame_of "$(hex "$main")")
  listing=$(xwininfo -root -children | awk '$1 ~ /^0x/')  # topmost first
  echo "$listing" | awk -v f="$frame" 'found { print; exit } $1 == f { found = 1 }' |
    grep -q " $((win_width + 32))x$((win_height + 32))+"
}

check_raised_windows() {
  main_geometry
  xeyes -geometry "300x200+$((win_x + 100))+$((win_y + 100))" >/dev/null 2>&1 &
  local eyes_pid=$!
  desktop_pids+=("$eyes_pid"); pids+=("$eyes_pid")
  wait_for 10 xdotool search --onlyvisible --class xeyes >/dev/null || fail "no second window"
  sleep 1
  wait_for 5 shadow_beneath_main || fail "the shadow left its place beneath the frame (other window up)"
  shot "other-window-$desktop"
  click_main 300 30 # the banner raises the program again
  sleep 1
  wait_for 5 shadow_beneath_main || fail "the shadow left its place beneath the frame (program up)"
  kill "$eyes_pid"; wait "$eyes_pid" 2>/dev/null || true
}

check_stall() {
  rm -f "$target" "$target.tmp" "$target.sdc"
  start_mirror --stall-after 1M
  start_program
  download_now
  wait_for 30 partial_at_least $((1024 * 1024)) || fail "no data before the stall"
  sleep 1
  main_geometry
  local old_x=$win_x old_y=$win_y
  drag_banner 1 120 80
  xdotool mouseup 1
  sleep 0.5
  main_geometry
  [[ $win_x -eq $((old_x + 120)) && $win_y -eq $((old_y + 80)) ]] ||
    fail "during the stall the drag put the window at $win_x,$win_y"
  shot "stall-$desktop"
  click_main $((620 - 15)) 13 # the minimise glyph
  sleep 1
  if [ "$desktop" = none ]; then
    # Nothing can minimise here: the window stays, and the banner still drags it.
    xwininfo -id "$main" | grep -q IsViewable || fail "the window went away"
    check_right_drag_ends
  else
    wait_for 5 sh -c "xprop -id $main WM_STATE | grep -q Iconic" || fail "the window was not minimised"
  fi
  stop_program
  stop_mirror
}

# --- cases under a window manager ---------------------------------------------------------------

check_close_during_download() {
  rm -f "$target" "$target.tmp" "$target.sdc"
  # 256 KiB/s on each of the four connections: the question comes long before the end.
  start_mirror --rate $((256 * 1024))
  start_program
  download_now
  wait_for 20 partial_at_least 1 || fail "the download did not start"
  wmctrl -c Corvina
  wait_for 10 xdotool search --onlyvisible --name '^确认信息$' >/dev/null || fail "no stop question"
  local question
  question=$(xdotool search --onlyvisible --name '^确认信息$' | head -1)
  sleep 0.5
  shot "close-question-$desktop"
  local q_x=0 q_y=0 q_width=0 q_height=0
  eval "$(xdotool getwindowgeometry --shell "$question" | sed 's/^/q_/' | tr '[:upper:]' '[:lower:]')"
  xdotool mousemove $((q_x + q_width - 16 - 67 - 8 - 34)) $((q_y + q_height - 1 - 46 + 8 + 15)) click 1 # 确定
  local status=0
  wait_for 20 sh -c "! kill -0 $program_pid 2>/dev/null" || fail "the program did not end"
  wait "$program_pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status after yes instead of 0"
  partial_at_least 1 || fail "the data on disk was not kept"
  complete && fail "the download went on to the end"
  start_program # a new start works at once
  stop_program
  stop_mirror
}

set_dpi() { xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$1"; }

check_dpi() {
  local dpi
  for dpi in 120:620x416 192:1240x832; do
    set_dpi "${dpi%%:*}"
    start_program
    main_geometry
    shot "start-page-${dpi%%:*}dpi-$desktop"
    [ "${win_width}x${win_height}" = "${dpi#*:}" ] ||
      fail "at ${dpi%%:*} dpi the window is ${win_width}x${win_height}, not ${dpi#*:}"
    [[ $((win_x + win_width)) -le 1280 && $((win_y + win_height)) -le 1024 ]] ||
      fail "at ${dpi%%:*} dpi the window runs off the screen"
    stop_program
  done
  set_dpi 96
}

# --- 1. and 2. without a window manager: download, install; failure, retry --------------------

start_desktop none
start_mirror --rate $((2 * 1024 * 1024))
start_program
shot start-page
download_now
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

# The mirror goes away after 1 MiB; the other line has no server: the download fails once the
# retries are spent.
rm -f "$target" "$work/mirror.log"
start_mirror --down-after 1M
start_program
download_now
log_has_failure() { grep -qs '\[Information\] 下载失败ds' "$work"/app/Corvina/Log/corvina_*.log; }
wait_for 30 log_has_failure || fail "no failure line in the log"
sleep 1.5
shot failure-dialog
[ "$(du -k "$target.tmp" | cut -f1)" -gt 0 ] || fail "nothing kept on disk"
# The mirror is back; 重新下载 on the failure dialog at (482, 281): its bottom bar starts 41 pixels
# above the bottom.
stop_mirror
rm -f "$work/mirror.log"
start_mirror
xdotool mousemove $((482 + 331 + 33)) $((281 + 120 + 8 + 13)) click 1
wait_for 60 complete || fail "retry did not complete"
"$mirror" --package "$size" --verify "$target" || fail "resumed package differs from the source"
# The retry resumes: some bytes of the package are never asked for again (they were on disk).
# A GET without a range asks for all of them; the manifest beside the package is no part of it.
asked=$(grep '^GET' "$work/mirror.log" | grep -v '\.meta4' | sed -nE "/Range:/{s/.*Range:bytes=([0-9]+)-([0-9]+).*/\1 \2/p;b};s/.*/0 $((size - 1))/p" |
  sort -n | awk '{ if (NR == 1 || $1 > end + 1) { sum += (NR > 1 ? end - start + 1 : 0); start = $1; end = $2 }
                   else if ($2 > end) { end = $2 } }
                 END { if (NR > 0) sum += end - start + 1; print sum + 0 }')
[ "$asked" -lt "$size" ] || { cat "$work/mirror.log" >&2; fail "the retry asked for all $size bytes again"; }
stop_program
stop_mirror

start_mirror
start_program
check_drag_mid_way
check_right_drag_ends
stop_program
stop_mirror
check_stall
stop_x

# --- 3. a small screen ----------------------------------------------------------------------------

desktop=small-screen
start_x 1024x768
start_mirror
start_program
main_geometry
[ "$win_x,$win_y" = "404,161" ] || fail "on 1024 x 768 the window is at $win_x,$win_y, not 404,161"
shot small-screen
stop_program
stop_mirror
stop_x

# --- the window managers ------------------------------------------------------------------------

for wm in openbox xfwm4; do
  start_desktop "$wm"
  start_mirror
  start_program
  shot "start-page-$wm"
  check_drag_mid_way
  check_right_drag_ends
  check_raised_windows
  stop_program
  stop_mirror
  check_stall
  check_close_during_download
  check_dpi
  stop_x
done
echo "e2e: all cases passed"
