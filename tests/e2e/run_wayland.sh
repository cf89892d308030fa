#!/usr/bin/env bash
# The real program in a Wayland-only session: a headless weston, DISPLAY unset, QT_QPA_PLATFORM
# empty (counts as unset). The program must choose Wayland by itself, stay up and show its window:
# libwayland's protocol trace shows a toplevel surface that got a buffer.
# usage: run_wayland.sh PROGRAM
set -euo pipefail

program=$1
. "$(dirname "$0")/e2e_common.sh"
. "$(dirname "$0")/../support/script.sh"
use_work_folder
use_private_folders
mkdir -p "$work/app"
cp "$program" "$work/app/corvina"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=

weston --backend=headless-backend.so --socket=corvina-test --idle-time=0 \
  > "$work/weston.log" 2>&1 &
pids+=($!)
wait_for 20 test -S "$XDG_RUNTIME_DIR/corvina-test" || { cat "$work/weston.log" >&2; fail "no weston"; }
export WAYLAND_DISPLAY=corvina-test

(cd "$work" && WAYLAND_DEBUG=client exec "$work/app/corvina") > "$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
sleep 3
kill -0 "$program_pid" 2>/dev/null || {
  tail -20 "$work/program.log" >&2; fail "the program ended on Wayland"; }
grep -q 'xdg_toplevel@[0-9]*\.set_title("Corvina")' "$work/program.log" ||
  { tail -20 "$work/program.log" >&2; fail "no toplevel window"; }
grep -q 'wl_surface@[0-9]*\.attach(wl_buffer@' "$work/program.log" || fail "the window has no picture"
echo "wayland: the program runs and shows its window"
