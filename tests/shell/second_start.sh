#!/usr/bin/env bash
# A second start of the program under a window manager: it ends at once, and the running copy's
# window, minimised before, is shown again; every window carries the program's icon.
#   second_start.sh PROGRAM
set -euo pipefail
program=$1
# shellcheck source=tests/support/script.sh
. "$(dirname "$0")/../support/script.sh"
use_work_folder

start_xvfb
export DISPLAY=$display
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime HOME=$work QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
openbox --config-file /dev/null >/dev/null 2>&1 &
pids+=($!)
wait_for 10 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null || fail "openbox did not start"

"$program" >"$work/first.log" 2>&1 &
pids+=($!)
window_shown() { [ -n "$(find_main)" ]; }
wait_for 20 window_shown || fail "the first copy shows no window: $(cat "$work/first.log")"
window=$(find_main)
state() { xprop -id "$window" WM_STATE | sed -n 's/.*window state: //p'; }
state_is() { [ "$(state)" = "$1" ]; }
# The icon comes a moment after the first frame.
icon_set() { xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)'; }
wait_for 10 icon_set || fail "no 32 x 32 icon"

wait_for 10 state_is Normal || fail "the window manager does not manage the window"
xdotool windowminimize "$window"
wait_for 10 state_is Iconic || fail "the window did not minimise: $(state)"
timeout 10 "$program" >"$work/second.log" 2>&1 || fail "the second copy ended with $?"
wait_for 10 state_is Normal || fail "the running copy's window stays $(state)"
echo "second start: the running copy's window is shown again"
