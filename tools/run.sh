#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. The build trusts a demo signing key
# (made once with minisign, kept in build/demo-key/), and download lines whose host is on loopback
# (the default) get a demo mirror: corvina-mirror serving a generated package at the package's
# path, with the package's manifest signed with that key beside it, so that the download takes
# the signed path. Without a display the program runs under a virtual X server (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

# A vendor keeps its secret key off the build machines; the demo's lives in build/, without a
# password.
key_dir=build/demo-key
if [ ! -s "$key_dir/corvina.pub" ]; then
  mkdir -p "$key_dir"
  minisign -G -W -p "$key_dir/corvina.pub" -s "$key_dir/corvina.key" > /dev/null
fi
signing_key=$(sed -n 2p "$key_dir/corvina.pub")
cmake -S . -B build -G Ninja -DCORVINA_SIGNING_KEY="$signing_key"
cmake --build build -j "$(nproc)" --target corvina corvina-mirror

package_path='/uploads/Corvina（Vestamar）（完整安装包）.exe'
demo_size=256M
demo_rate=$((16 * 1024 * 1024)) # bytes per second, so that the progress can be watched

# The demo package's release, signed as tools/sign-package.sh signs one; published now, so that it
# is never older than a release this user's program accepted before.
release=build/demo-release
mkdir -p "$release"
published=$(date -u +%Y-%m-%dT%H:%M:%SZ)
expires=$(date -u -d "$published + 90 days" +%Y-%m-%dT%H:%M:%SZ)
build/tools/mirror/corvina-mirror --package "$demo_size" --path "$package_path" \
  --write-manifest "$release/package.meta4" --published "$published"
minisign -S -s "$key_dir/corvina.key" -m "$release/package.meta4" \
  -x "$release/package.meta4.minisig" \
  -t "file:$(basename "$package_path").meta4 published:$published expires:$expires" > /dev/null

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
      echo "Demo mirror for $host: a generated $demo_size package at $package_path, signed"
      build/tools/mirror/corvina-mirror --package "$demo_size" --path "$package_path" \
        --port "$port" --rate "$demo_rate" \
        --manifest "$release/package.meta4" --signature "$release/package.meta4.minisig" \
        > /dev/null &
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
