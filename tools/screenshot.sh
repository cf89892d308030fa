#!/usr/bin/env bash
# Takes the picture of the main window that the README shows: the program of BUILD_DIR (built
# first, incrementally) on its start page, on a private Xvfb with xcompmgr so that its drop shadow
# shows, over a light backdrop; the picture is the window and its shadow, without the date chunks,
# so that an unchanged window gives the same file. Run it after a change to the window's looks and
# commit the picture. As root it runs in a network namespace and folders of its own, as the tests
# do, so that a copy of the program already running on the machine is left alone.
#   usage: tools/screenshot.sh [BUILD_DIR] [PNG]   (defaults: build, docs/screenshot.png)
set -euo pipefail

root_dir="$(cd "$(dirname "$0")/.." && pwd)"
build=$(realpath -m "${1:-$root_dir/build}")
out=$(realpath -m "${2:-$root_dir/docs/screenshot.png}")
shadow=16         # pixels of shadow on each side of the window
backdrop='#eef0f2' # a light desktop to see the shadow on

# shellcheck source=tests/support/script.sh
. "$root_dir/tests/support/script.sh"
# shellcheck source=tests/e2e/e2e_common.sh
. "$root_dir/tests/e2e/e2e_common.sh"

# Packages and the build need the machine's network: before the private one.
if [ -z "${CORVINA_E2E_PRIVATE:-}" ]; then
  bash "$root_dir/tools/install-deps.sh"
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$root_dir" -B "$build" -G Ninja
  cmake --build "$build" --target corvina
fi
enter_private_network "$0" "$build" "$out"

use_work_folder
use_private_folders
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# A copy in a folder of its own writes nothing beside the build's program.
mkdir -p "$work/app"
cp "$build/shell/corvina" "$work/app/corvina"

start_x_server 1280x800x24
export DISPLAY=$display
xcompmgr >/dev/null 2>&1 &
pids+=($!)
xlogo -fg "$backdrop" -bg "$backdrop" -geometry 1280x800+0+0 >/dev/null 2>&1 &
pids+=($!)
wait_for 10 xdotool search --onlyvisible --class xlogo >/dev/null || fail "no backdrop"

(cd "$work" && exec "$work/app/corvina") >"$work/program.log" 2>&1 &
pids+=($!)
wait_for 30 find_main >/dev/null || fail "no main window: $(cat "$work/program.log")"
main=$(find_main)
sleep 2 # the first frame, its shadow and the compositor's next paint

win_x=0 win_y=0 win_width=0 win_height=0
eval "$(xdotool getwindowgeometry --shell "$main" | sed 's/^/win_/' | tr '[:upper:]' '[:lower:]')"
crop="$((win_width + 2 * shadow))x$((win_height + 2 * shadow))+$((win_x - shadow))+$((win_y - shadow))"
import -window root "$work/screen.png"
mkdir -p "$(dirname "$out")"
convert "$work/screen.png" -crop "$crop" +repage -strip -define png:exclude-chunks=date,time "$out"
echo "$out: the main window, ${win_width}x${win_height}, with its shadow"
