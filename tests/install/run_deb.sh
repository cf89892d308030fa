#!/usr/bin/env bash
# The Debian package: `cpack -G DEB` makes corvina_<version>_amd64.deb with the computed library
# dependencies, the font and the desktop opener, without the development tool; lintian reports no
# errors and finds every binary hardened (PIE, full RELRO, fortified libc calls). As root (CI),
# the package is then really installed with apt-get, checked, run by two users as in
# run_users.sh, and removed again; elsewhere that part is skipped.
# usage: run_deb.sh BUILD_DIR VERSION MIRROR PRIMARY_HOST
set -euo pipefail
build=$1 version=$2 mirror=$3 primary=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/checks.sh"

work=$(mktemp -d)
installed=
cleanup() {
  if [ -n "$installed" ]; then dpkg --purge corvina > /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
deb="$work/corvina_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work")"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

depends=$(dpkg-deb -f "$deb" Depends)
for dep in fonts-wqy-microhei xdg-utils libqt6widgets6 libcurl4 libpng16-16; do
  grep -q "\b$dep\b" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
# Any common CJK font serves; the program embeds the part of one that its own texts need.
grep -qF "fonts-wqy-microhei | fonts-wqy-zenhei | fonts-noto-cjk" <<<"$depends" \
  || fail "Depends takes no other CJK font: $depends"
# The files and validators on the package's own tree: a machine may keep dpkg from unpacking
# documentation (path-exclude), which would hide them after the install.
dpkg-deb -x "$deb" "$work/tree"
check_installed_files "$work/tree/usr"
[ -z "$(find "$work/tree" -name 'corvina-mirror*')" ] || fail "the package holds corvina-mirror"
# The release notes name the version being packaged.
zcat "$work/tree/usr/share/doc/corvina/changelog.gz" | head -1 | grep -qF "corvina ($version)" \
  || fail "the changelog's latest entry is not $version"
grep -qF "<release version=\"$version\"" "$work/tree/usr/share/metainfo/org.example.corvina.metainfo.xml" \
  || fail "the AppStream metadata lacks release $version"

status=0
lintian --fail-on error "$deb" > "$work/lintian.txt" 2>&1 || status=$?
grep -v 'root privileges' "$work/lintian.txt" || true
[ "$status" -eq 0 ] || fail "lintian reports errors"
echo "lintian: $(grep -c '^W:' "$work/lintian.txt" || true) warnings, no errors"
check_hardening "$deb"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing the package needs root"; exit 77
fi
if dpkg-query -W -f='${Status}' corvina 2>/dev/null | grep -q 'ok installed'; then
  echo "SKIP: a corvina package is installed already; left alone"; exit 77
fi
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
  -o DPkg::Lock::Timeout=120 "$deb" > "$work/apt.log" 2>&1 \
  || { cat "$work/apt.log" >&2; fail "apt-get install"; }
[ "$(dpkg -S /usr/bin/corvina)" = "corvina: /usr/bin/corvina" ] || fail "dpkg does not own the program"
desktop-file-validate /usr/share/applications/corvina.desktop || fail "installed desktop entry"

chmod 755 "$work"
bash "$here/run_users.sh" /usr "$mirror" "$primary"

dpkg --purge corvina > /dev/null || fail "dpkg --purge"
installed=
[[ ! -e /usr/bin/corvina && ! -e /usr/share/applications/corvina.desktop ]] \
  || fail "files left after removal"
echo "PASS: package installed, run and removed"
