# shellcheck shell=bash
# Helpers for the test scripts; sourced.

fail() { echo "FAIL: $*" >&2; exit 1; }

# The package as the program names it, and its path on the mirrors.
# shellcheck disable=SC2034 # read by the sourcing scripts
package_name='Corvina（Vestamar）（完整安装包）.exe'
# shellcheck disable=SC2034
package_path="/uploads/$package_name"

# wait_for SECONDS COMMAND...: polls until the command succeeds.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# use_work_folder: $work becomes a new temporary folder; at exit the background processes listed
# in the array pids are ended and the folder is removed.
use_work_folder() {
  work=$(mktemp -d)
  pids=()
  trap end_work_folder EXIT
}
end_work_folder() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# find_main: the program's visible main window on $DISPLAY: named Corvina and, unlike its shadow
# (named alike), not override-redirect, so that a window manager manages it.
find_main() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Corvina$' 2>/dev/null); do
    xwininfo -id "$id" | grep -q 'Override Redirect State: no' && { echo "$id"; return 0; }
  done
  return 1
}

# start_x_server SCREEN: a virtual X server on a display of its own (x-server.sh), ended at
# exit; sets x_pid and display (":N").
x_server_script="$(dirname "${BASH_SOURCE[0]}")/x-server.sh"
start_x_server() {
  rm -f "$work/display"
  bash "$x_server_script" "$1" 3>"$work/display" &
  x_pid=$!
  pids+=("$x_pid")
  wait_for 30 test -s "$work/display" || fail "Xvfb did not start"
  # shellcheck disable=SC2034 # read by the sourcing script
  display=":$(cat "$work/display")"
}
# start_xvfb: start_x_server with a screen of 1280x1024.
start_xvfb() { start_x_server 1280x1024x24; }
