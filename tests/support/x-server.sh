#!/usr/bin/env bash
# x-server.sh SCREEN (e.g. 1280x1024x24): a virtual X server on a display of its own. Writes the
# display number and a newline to descriptor 3 once the server answers, as `Xvfb -displayfd 3`
# does, and lasts as long as the server; the server ends with this script.
#
# Xvfb's own choice (-displayfd) only sees the sockets of its network namespace, so a test in
# another namespace, or another copy of the tests, may get the same number, and one test's
# clients then talk to the other's server. The display is claimed through the server's lock file
# under /tmp (/tmp/.X<N>-lock), which every X server on the machine honours: a number that is
# taken makes the server exit, and the next one is tried.
set -uo pipefail

screen=${1:?usage: x-server.sh SCREEN}
x_pid=
trap '[ -z "$x_pid" ] || kill "$x_pid" 2>/dev/null; exit 143' TERM INT

# The process holding the lock of display $1, if any.
holder() { { tr -d ' \n' <"/tmp/.X$1-lock"; } 2>/dev/null; }
# Our server holds display $1 and answers there.
answers() { [ "$(holder "$1")" = "$x_pid" ] && xdpyinfo -display ":$1" >/dev/null 2>&1; }

for n in $(seq 20 400); do
  holding=$(holder "$n")
  [ -z "$holding" ] || ! kill -0 "$holding" 2>/dev/null || continue
  setpriv --pdeathsig TERM Xvfb ":$n" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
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
  kill "$x_pid" 2>/dev/null
  wait "$x_pid" 2>/dev/null
done
echo "x-server.sh: no free display" >&2
exit 1
