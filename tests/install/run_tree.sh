#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the default component holds the program, the
# command-line downloader, the menu entry, icons, AppStream metadata and manual pages, and every
# validator accepts them; the program, though its user may write to the prefix, writes to the
# user's folders; the devtools component adds corvina-mirror and its manual page. With a mirror,
# two users then run the installed program (run_users.sh).
# usage: run_tree.sh BUILD_DIR [MIRROR PRIMARY_HOST]
set -euo pipefail
build=$1 mirror=${2:-} primary=${3:-}
here=$(dirname "$0")
. "$here/checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" > "$work/install.log" || fail "cmake --install"
check_installed_files "$prefix"

# A copy installed into a prefix its user may write to (as into ~/.local) is still an installed
# copy: a start with an argument, which ends at once, makes the log folder in the user's state
# folder and nothing beside the program.
mkdir "$work/home"
env -u XDG_STATE_HOME HOME="$work/home" "$prefix/bin/corvina" x || fail "the installed program failed"
[ -d "$work/home/.local/state/corvina/Log" ] || fail "no log folder in the user's state folder"
[ ! -e "$prefix/bin/Corvina" ] || fail "the program wrote beside itself in a writable prefix"

cmake --install "$build" --prefix "$work/devtools" --component devtools > /dev/null \
  || fail "cmake --install --component devtools"
[ -x "$work/devtools/bin/corvina-mirror" ] || fail "corvina-mirror missing from devtools"
check_man_pages "$work/devtools/share/man/man1/corvina-mirror.1.gz"
[ ! -e "$work/devtools/bin/corvina" ] || fail "devtools holds the program"
echo "PASS: installed tree"

if [ -n "$mirror" ]; then
  chmod 755 "$work"
  bash "$here/run_users.sh" "$prefix" "$mirror" "$primary"
fi
