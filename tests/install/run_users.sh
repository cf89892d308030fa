#!/usr/bin/env bash
# The installed program, started from its menu entry under a virtual X server by two ordinary
# users at once, each with a temporary home folder:
#   user A has a download folder set with xdg-user-dirs-update; the mirror cuts A's download, so
#     the failure goes to A's log under ~/.local/state/corvina/Log/ and the partial data to
#     <A's download folder>/Corvina/;
#   user B has no user-dirs file and its own XDG_STATE_HOME; B's download completes in
#     ~/Downloads/Corvina/ while A's copy still runs; a second copy of A ends silently.
# Nothing may be written beside the installed program. Runs as root, in a private network
# namespace (the mirror takes the program's fixed port).
# usage: run_users.sh PREFIX MIRROR PRIMARY_HOST
set -euo pipefail
prefix=$1 mirror=$2 primary=$3
here=$(dirname "$0")
. "$here/checks.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: needs root for a private network namespace and two user ids"; exit 77
fi
port=${primary#127.0.0.1:}
if [ "$port" = "$primary" ]; then
  echo "SKIP: the first download line ($primary) is not on loopback"; exit 77
fi
if [ -z "${CORVINA_PRIVATE_NET:-}" ]; then
  unshare -n true 2>/dev/null || { echo "SKIP: no private network namespace here"; exit 77; }
  exec env CORVINA_PRIVATE_NET=1 unshare -n bash "$0" "$@"
fi
# The program wants a network link that is up: an idle veth pair.
ip link set lo up
ip link add corvina0 type veth peer name corvina1
ip addr add 10.213.0.1/24 dev corvina0
ip link set corvina0 up
ip link set corvina1 up

size=$((4 * 1024 * 1024))
uid_a=64101 uid_b=64102

use_work_folder
chmod 755 "$work"
start_xvfb

start_mirror() { # extra switches...
  "$mirror" --package "$size" --path "$package_path" --port "$port" --rate $((4 * 1024 * 1024)) \
    "$@" > "$work/mirror.out" 2>&1 &
  mirror_pid=$!
  pids+=("$mirror_pid")
  wait_for 10 grep -q listening "$work/mirror.out" || fail "mirror did not start: $(cat "$work/mirror.out")"
}
# The mirror goes away after 1 MiB: user A's download fails.
start_mirror --down-after 1M

make_home() { # uid
  mkdir -p "$work/home-$1"
  chown "$1:$1" "$work/home-$1"
  echo "$work/home-$1"
}
home_a=$(make_home $uid_a)
home_b=$(make_home $uid_b)

# user_env UID HOME [NAME=VALUE...]: sets user_cmd to the command prefix that runs a command as
# that user in a clean login-like environment.
user_env() {
  local uid=$1 home=$2; shift 2
  user_cmd=(setpriv --reuid="$uid" --regid="$uid" --clear-groups
    env -i HOME="$home" USER="u$uid" LANG=C.UTF-8 DISPLAY="$display"
    PATH="$prefix/bin:/usr/bin:/bin" "$@")
}

exec_line=$(desktop_exec "$prefix")
start_program() { # UID HOME [NAME=VALUE...]: starts the menu entry's command; sets program_pid
  local uid=$1
  user_env "$@"
  "${user_cmd[@]}" sh -c "exec $exec_line" 2>>"$work/program-$uid.err" &
  program_pid=$!
  pids+=("$program_pid")
}

# main_window PID: the main window of that process, once it is shown.
main_window() { xdotool search --all --onlyvisible --pid "$1" --name '^Corvina$' 2>/dev/null | head -1; }
window_shown() { [ -n "$(DISPLAY=$display main_window "$1")" ]; }

# click_download PID: 立即下载 on the start page of that process's main window.
click_download() {
  local wid X Y
  wid=$(DISPLAY=$display main_window "$1")
  eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$wid")"
  # The page area starts below the 241-pixel banner; the button's centre is at (306, 70) in it.
  DISPLAY=$display xdotool mousemove $((X + 4 + 306)) $((Y + 245 + 70)) click 1
}

# --- user A: configured download folder, a cut download -----------------------------------
user_env $uid_a "$home_a"
"${user_cmd[@]}" xdg-user-dirs-update --set DOWNLOAD "$home_a/Fetched"
[ "$("${user_cmd[@]}" xdg-user-dir DOWNLOAD)" = "$home_a/Fetched" ] \
  || fail "xdg-user-dirs-update did not set the download folder"
start_program $uid_a "$home_a"
pid_a=$program_pid
wait_for 30 window_shown "$pid_a" || fail "no main window for user A: $(cat "$work/program-$uid_a.err")"
[ -d "$home_a/.local/state/corvina/Log" ] || fail "no log folder for user A"
sleep 1
click_download "$pid_a"
log_a() { grep -qs '下载失败' "$home_a"/.local/state/corvina/Log/corvina_*.log; }
wait_for 30 log_a || fail "the cut download of user A was not logged in A's state folder"
[ -s "$home_a/Fetched/Corvina/$package_name.tmp" ] || fail "no partial data in A's download folder"
kill "$mirror_pid"
wait "$mirror_pid" 2>/dev/null || true
start_mirror

# --- a second copy of A ends silently; user B runs at the same time -----------------------
status=0
user_env $uid_a "$home_a"
"${user_cmd[@]}" timeout 20 sh -c "exec $exec_line" > "$work/second.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "a second copy of user A ended with status $status (124: kept running)"
[ ! -s "$work/second.out" ] || fail "a second copy of user A wrote: $(cat "$work/second.out")"

start_program $uid_b "$home_b" XDG_STATE_HOME="$home_b/state"
pid_b=$program_pid
wait_for 30 window_shown "$pid_b" || fail "user B's copy did not start while A's runs"
[ -d "$home_b/state/corvina/Log" ] || fail "no log folder in B's XDG_STATE_HOME"
sleep 1
click_download "$pid_b"
target_b="$home_b/Downloads/Corvina/$package_name"
complete_b() { [ -f "$target_b" ] && [ "$(stat -c %s "$target_b")" -eq "$size" ]; }
wait_for 60 complete_b || fail "user B's package did not arrive in ~/Downloads/Corvina"
"$mirror" --package "$size" --verify "$target_b" || fail "user B's package differs from the source"
[ "$(stat -c %u "$target_b")" -eq $uid_b ] || fail "user B's package belongs to someone else"
kill -0 "$pid_a" || fail "user A's copy ended"

# --- nothing beside the installed program -------------------------------------------------
[ ! -e "$prefix/bin/Corvina" ] || fail "the program wrote beside itself in $prefix/bin"
echo "PASS: two users, per-user folders"
