# shellcheck shell=bash
# shellcheck disable=SC2154 # work belongs to the sourcing script
# Sourced by end-to-end scripts: the private network and the recording desktop opener.

# Where it may (as root), re-runs the calling script in a network namespace of its own, so that
# its fixed ports and the program's single-instance name meet nothing of other programs on the
# machine. A link other than loopback
# is up there, as the program checks for one before it downloads.
# usage: enter_private_network "$0" "$@"
enter_private_network() {
  [ -z "${CORVINA_E2E_PRIVATE:-}" ] || return 0
  unshare -n true 2>/dev/null && command -v ip >/dev/null || return 0
  export CORVINA_E2E_PRIVATE=1
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  exec unshare -n bash -c 'ip link set lo up &&
    ip link add e2e0 type veth peer name e2e1 && ip addr add 10.254.0.1/24 dev e2e0 &&
    ip link set e2e0 up && ip link set e2e1 up && exec bash "$0" "$@"' "$@"
}

# Folders of the user's own under $work: the program's single-instance lock and runtime files,
# its settings and logs, and the desktop's, meet nothing of another copy of the tests.
use_private_folders() {
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_STATE_HOME="$HOME/.local/state"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# A desktop opener that only records what it was asked to open, percent-decoded, in
# $work/opened.txt; first on the PATH.
use_recording_opener() {
  mkdir -p "$work/bin"
  cat > "$work/bin/xdg-open" <<OPENER
#!/usr/bin/env bash
printf '%b\n' "\$(printf '%s' "\$1" | sed 's/%/\\\\x/g')" >> "$work/opened.txt"
OPENER
  chmod +x "$work/bin/xdg-open"
  export PATH="$work/bin:$PATH"
}
