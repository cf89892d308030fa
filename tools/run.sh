#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Without a display it runs under a
# virtual X server (Xvfb) and says so.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)" --target corvina

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running Corvina under Xvfb (a virtual X server, nothing appears on screen)."
  exec xvfb-run -a -s "-screen 0 1280x800x24" build/shell/corvina
fi
exec build/shell/corvina
