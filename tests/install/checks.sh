# shellcheck shell=bash
# Checks shared by the install tests; sourced. Each check ends the test with a message on failure.

. "$(dirname "${BASH_SOURCE[0]}")/../support/script.sh"

# check_installed_files PREFIX: the program's files are there, each validator accepts its file,
# and the development tool is not part of the default install.
check_installed_files() {
  local prefix=$1 size
  local files=(
    bin/corvina bin/corvina-fetch
    share/applications/corvina.desktop
    share/metainfo/org.example.corvina.metainfo.xml
    share/man/man1/corvina.1.gz share/man/man1/corvina-fetch.1.gz
    share/doc/corvina/copyright share/doc/corvina/changelog.gz
  )
  for size in 16 22 24 32 48 64 128 256; do
    files+=("share/icons/hicolor/${size}x${size}/apps/corvina.png")
  done
  local f
  for f in "${files[@]}"; do
    [ -f "$prefix/$f" ] || fail "$prefix/$f is missing"
  done
  [[ -x $prefix/bin/corvina && -x $prefix/bin/corvina-fetch ]] || fail "programs not executable"
  [ ! -e "$prefix/bin/corvina-mirror" ] || fail "corvina-mirror belongs to the devtools component only"
  for size in 16 48 256; do
    identify -format '%w %h' "$prefix/share/icons/hicolor/${size}x${size}/apps/corvina.png" \
      | grep -qx "$size $size" || fail "the ${size}x${size} icon has another size"
  done
  desktop-file-validate "$prefix/share/applications/corvina.desktop" || fail "desktop entry"
  grep -qx 'Icon=corvina' "$prefix/share/applications/corvina.desktop" || fail "icon name"
  appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.example.corvina.metainfo.xml" \
    || fail "AppStream metadata"
  check_man_pages "$prefix/share/man/man1/corvina.1.gz" "$prefix/share/man/man1/corvina-fetch.1.gz"
}

# check_man_pages PAGE...: every page renders without a warning from groff.
check_man_pages() {
  local page warnings
  for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
    LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | grep -q '^NAME' || fail "$page does not render"
  done
}

# desktop_exec PREFIX: the command line of the installed menu entry.
desktop_exec() { sed -n 's/^Exec=//p' "$1/share/applications/corvina.desktop"; }

# check_hardening DEB: none of lintian's hardening tags for the package's binaries. They are of
# the info level, which lintian hides unless asked, so they are asked for by name.
check_hardening() {
  local deb=$1 tags=hardening-no-pie,hardening-no-relro,hardening-no-bindnow
  tags+=,hardening-no-fortify-functions
  local out found
  out=$(lintian --display-info --tags "$tags" "$deb" 2>&1) || fail "lintian failed: $out"
  found=$(grep -E 'hardening-no-' <<<"$out" || true)
  [ -z "$found" ] || fail "binaries lack hardening: $found"
  echo "hardening: PIE, RELRO, BIND_NOW and fortified calls in every binary of $(basename "$deb")"
}
