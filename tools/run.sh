#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Download lines whose host is on
# loopback (the default) get a demo mirror: corvina-mirror serving a generated package at the
# package's path. Without a display the program runs under a virtual X server (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)" --target corvina corvina-mirror

package_path='/uploads/Corvina（Vestamar）（完整安装包）.exe'
demo_size=256M
demo_rate=$((16 * 1024 * 1024)) # bytes per second, so that the progress can be watched

mirrors=()
cleanup() {
  for pid in "${mirrors[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

cached() { sed -n "s/^$1:[A-Z]*=//p" build/CMakeCache.txt; }
for host in "$(cached CORVINA_PRIMARY_HOST)" "$(cached CORVINA_SECONDARY_HOST)"; do
  case "$host" in
    127.0.0.1:*|localhost:*)
      port=${host##*:}
      echo "Demo mirror for $host: a generated $demo_size package at $package_path"
      build/tools/mirror/corvina-mirror --package "$demo_size" --path "$package_path" \
        --port "$port" --rate "$demo_rate" > /dev/null &
      mirrors+=($!)
      ;;
  esac
done

status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running Corvina under Xvfb (a virtual X server, nothing appears on screen)."
  xvfb-run -a -s "-screen 0 1280x800x24" build/shell/corvina || status=$?
else
  build/shell/corvina || status=$?
fi
# 255: the program ended itself after starting the installer or the browser.
[ "$status" -eq 0 ] || [ "$status" -eq 255 ] || exit "$status"
