#!/usr/bin/env bash
# x-server.sh SCREEN (e.g. 1280x1024x24): the virtual X server of a test, on a free display of
# its network namespace. Writes the display number and a newline to descriptor 3 once the server
# accepts clients (Xvfb -displayfd) and is the server from then on. The one place where the
# tests start X servers.
set -euo pipefail
exec Xvfb -displayfd 3 -screen 0 "${1:?usage: x-server.sh SCREEN}" -nolisten tcp 2>/dev/null
