#!/usr/bin/env bash
# The minimise glyph under window managers that announce themselves in different ways and that
# do or do not iconify: i3 (no iconic windows; announces itself by _NET_SUPPORTING_WM_CHECK and
# WM_S0), fluxbox (only _NET_SUPPORTING_WM_CHECK), IceWM and mutter. On each: start the real
# program, click the glyph, check that the window was iconified where the manager iconifies
# (restored again with windowactivate) or stayed where it was, then drag the banner and check
# that the window moved and its shadow is mapped beneath it (xcompmgr composites for the others,
# mutter composites itself).
# usage: run_wm_table.sh PROGRAM
set -euo pipefail

program=$1
. "$(dirname "$0")/e2e_common.sh"
. "$(dirname "$0")/../support/script.sh"
. "$(dirname "$0")/desktop.sh"
use_work_folder
use_private_folders
fail() { echo "FAIL [${desktop:-}]: $*" >&2; exit 1; }
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
mkdir -p "$work/app"
cp "$program" "$work/app/corvina"

# manager | iconifies | command (started with a session bus at $bus)
table=(
  "i3|no|i3 -c /dev/null"
  "fluxbox|yes|fluxbox"
  "icewm|yes|icewm"
  "mutter|yes|mutter --x11 --sm-disable"
)

start_manager() { # COMMAND...
  local pid
  for _ in 1 2 3; do
    start_bus
    spawn env DBUS_SESSION_BUS_ADDRESS="$bus" HOME="$work" "$@"
    wait_for 20 sh -c 'wmctrl -m >/dev/null 2>&1' && return 0
    for pid in "${desktop_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    desktop_pids=()
  done
  fail "did not start"
}

# The shadow: a mapped top-level window 16 pixels larger than the program's on every side.
shadow_mapped() {
  local id
  main_geometry
  for id in $(xwininfo -root -children |
              awk -v s="$((win_width + 32))x$((win_height + 32))+" '$1 ~ /^0x/ && index($0, s) { print $1 }'); do
    xwininfo -id "$id" | grep -q IsViewable && return 0
  done
  return 1
}

iconic() { xprop -id "$main" WM_STATE | grep -q Iconic; }

for row in "${table[@]}"; do
  IFS='|' read -r desktop iconifies command <<< "$row"
  start_x 1280x1024
  [ "$desktop" = mutter ] || spawn xcompmgr
  # shellcheck disable=SC2086 # the command is split into its words on purpose
  start_manager $command
  start_program
  wait_for 5 shadow_mapped || fail "no shadow at the start"
  click_main $((620 - 15)) 13 # the minimise glyph
  sleep 1
  if [ "$iconifies" = yes ]; then
    wait_for 5 iconic || fail "the window was not minimised"
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    wait_for 5 sh -c "! xprop -id $main WM_STATE | grep -q Iconic" || fail "not restored"
  else
    iconic && fail "iconified by a manager that has no iconic windows"
    xwininfo -id "$main" | grep -q IsViewable || fail "the window went away"
  fi
  sleep 0.5
  main_geometry
  old_x=$win_x old_y=$win_y
  xdotool mousemove $((win_x + 300)) $((win_y + 100)) mousedown 1
  sleep 0.2
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove_relative -- 12 8
    sleep 0.05
  done
  xdotool mouseup 1
  sleep 0.5
  main_geometry
  [[ $win_x -eq $((old_x + 120)) && $win_y -eq $((old_y + 80)) ]] ||
    fail "after the glyph the drag put the window at $win_x,$win_y, not $((old_x + 120)),$((old_y + 80))"
  wait_for 3 shadow_mapped || fail "no shadow after the glyph and the drag"
  echo "wm-table: $desktop passed"
  stop_program
  # Some managers (fluxbox) block SIGTERM while they wait for the server.
  for pid in "${desktop_pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  stop_x
done
echo "wm-table: all managers passed"
