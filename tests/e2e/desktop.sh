# shellcheck shell=bash
# shellcheck disable=SC2154 # work, pids, main and fail belong to the sourcing script
# Helpers of the end-to-end scripts for virtual X servers, their desktops and the program's main
# window; sourced after tests/support/script.sh (use_work_folder) and a fail function. The program
# runs from "$work/app/corvina".

desktop_pids=()
start_x() { # SCREEN_SIZE
  start_x_server "${1}x24"
  export DISPLAY=$display
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
}
stop_x() {
  for pid in "${desktop_pids[@]}" "$x_pid"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${desktop_pids[@]}" "$x_pid"; do wait "$pid" 2>/dev/null || true; done
  desktop_pids=()
}
spawn() { "$@" >/dev/null 2>&1 & desktop_pids+=($!); pids+=($!); }

# A session bus for the desktop alone (Xfwm4 reaches its settings daemon over it). It is stopped
# with the desktop, and the settings daemon it started leaves with it.
start_bus() {
  rm -f "$work/bus"
  dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
  desktop_pids+=($!); pids+=($!)
  wait_for 10 test -s "$work/bus" || fail "the session bus did not start"
  # shellcheck disable=SC2034 # the session bus's address, read by the sourcing script
  bus=$(head -1 "$work/bus")
}

# The top-level ancestor of a window (hex id): its window manager's frame, or itself.
frame_of() {
  local w=$1 parent
  while parent=$(xwininfo -id "$w" -children | awk '/Parent window id:/ {print $4}') &&
        [ "$parent" != "$root" ] && [ -n "$parent" ]; do
    w=$parent
  done
  echo "$w"
}
managed() { [ "$(frame_of "$1")" != "$1" ]; }
hex() { printf '0x%x' "$1"; }

# The main window: named after the program, and managed (unlike its shadow, which has the name too).
start_program() {
  (cd "$work" && exec "$work/app/corvina") &
  program_pid=$!
  pids+=("$program_pid")
  wait_for 30 find_main >/dev/null || fail "no main window"
  main=$(find_main)
  sleep 1
}
stop_program() { kill "$program_pid" 2>/dev/null || true; wait "$program_pid" 2>/dev/null || true; }

# Sets win_x, win_y, win_width, win_height to the main window's place and size on the screen.
main_geometry() {
  # shellcheck disable=SC2034 # the sizes are read by the sourcing scripts
  win_x=0 win_y=0 win_width=0 win_height=0
  eval "$(xdotool getwindowgeometry --shell "$main" | sed 's/^/win_/' | tr '[:upper:]' '[:lower:]')"
}

# Clicks at a point given in main-window coordinates.
click_main() { main_geometry; xdotool mousemove $((win_x + $1)) $((win_y + $2)) click 1; }
