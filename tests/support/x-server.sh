#!/usr/bin/env bash
# x-server.sh SCREEN (e.g. 1280x1024x24): a virtual X server on a display of its own. Writes the
# display number and a newline to descriptor 3 once the server answers, as `Xvfb -displayfd 3`
# does, and lasts as long as the server; the server ends with this script.
#
# Xvfb's own choice (-displayfd) only sees the sockets of its network namespace, so a test in
# another namespace, or another copy of the tests, may get the same number, and one test's
# clients then talk to the other's server; the lock files of X servers under /tmp do not settle
# it either when several start at once. A number is claimed with an flock on
# /tmp/.corvina-x<N>.lock held for the server's life, among numbers whose X lock no live process
# holds; the server then takes the X lock too, so X servers of other programs stay clear.
set -uo pipefail

screen=${1:?usage: x-server.sh SCREEN}
x_pid=
# The claim (descriptor 9) is given up only once the server has ended: on its way out it removes
# the socket and lock files of its display, which must not be those of a successor.
end_server() { [ -z "$x_pid" ] || { kill "$x_pid" 2>/dev/null; wait "$x_pid" 2>/dev/null; }; }
trap 'end_server; exit 143' TERM INT

# The process holding the lock of display $1, if any.
holder() { { tr -d ' \n' <"/tmp/.X$1-lock"; } 2>/dev/null; }
# Our server holds display $1 and answers there.
answers() { [ "$(holder "$1")" = "$x_pid" ] && xdpyinfo -display ":$1" >/dev/null 2>&1; }

# Claims display $1 for this script (descriptor 9); false where another copy holds it.
claim() {
  local file="/tmp/.corvina-x$1.lock"
  { exec 9>>"$file" || exec 9<"$file"; } 2>/dev/null && flock -n 9
}

for n in $(seq 20 400); do
  claim "$n" || continue
  holding=$(holder "$n")
  if [ -n "$holding" ] && kill -0 "$holding" 2>/dev/null; then
    exec 9>&-
    continue
  fi
  setpriv --pdeathsig TERM Xvfb ":$n" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 9>&- &
  x_pid=$!
  end=$((SECONDS + 20))
  while kill -0 "$x_pid" 2>/dev/null && [ $SECONDS -lt $end ]; do
    if answers "$n"; then
      echo "$n" >&3
      exec 3>&-
      wait "$x_pid"
      exit
    fi
    sleep 0.05
  done
  end_server
  exec 9>&-
done
echo "x-server.sh: no free display" >&2
exit 1
