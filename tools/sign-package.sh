#!/usr/bin/env bash
# Signs a release of the package: writes PACKAGE.meta4, its manifest (corvina-manifest: the size,
# the SHA-256 of the whole and of every piece, the date of publication, the URLs), and
# PACKAGE.meta4.minisig, the manifest's minisign signature made with SECRET_KEY.
#   tools/sign-package.sh PACKAGE SECRET_KEY [--valid-days N] [corvina-manifest options...]
# The other options after the key go to corvina-manifest: --url URL (again for each mirror),
# --piece-length BYTES. --published is set here, to now, and the trusted comment of the signature
# names the manifest, that date and when the signature expires, N days later (default 90: a
# release cycle with room to spare; the program refuses the manifest a day after that, so a
# mirror that keeps handing out this release after the next one is noticed):
#   file:package.exe.meta4 published:2026-05-06T07:08:09Z expires:2026-08-04T07:08:09Z
# Sign the current release again (with a later expiry) before it expires while no newer one is
# out. A key with a password makes minisign ask for it. Make a key pair with
#   minisign -G -p corvina.pub -s corvina.key
# and keep the secret key off the build machines. CORVINA_MANIFEST names the corvina-manifest
# binary (default: build/tools/manifest/corvina-manifest in this checkout). Needs Debian's minisign.
# Exits 64 on bad usage, non-zero when either file could not be made (neither is left behind).
set -euo pipefail

usage() {
  echo "usage: tools/sign-package.sh PACKAGE SECRET_KEY [--valid-days N] [corvina-manifest options...]" >&2
  exit 64
}

[ $# -ge 2 ] || usage
package=$1
key=$2
shift 2
valid_days=90
manifest_options=()
while [ $# -gt 0 ]; do
  if [ "$1" = --valid-days ]; then
    if [ $# -lt 2 ] || ! [[ $2 =~ ^[1-9][0-9]{0,4}$ ]]; then
      echo "sign-package.sh: --valid-days needs a whole number of days from 1 to 99999" >&2
      exit 64
    fi
    valid_days=$2
    shift 2
  else
    manifest_options+=("$1")
    shift
  fi
done
manifest_tool=${CORVINA_MANIFEST:-$(dirname "$0")/../build/tools/manifest/corvina-manifest}
meta4=$package.meta4
now=$(date -u +%s)
published=$(date -u -d "@$now" +%Y-%m-%dT%H:%M:%SZ)
expires=$(date -u -d "@$((now + valid_days * 86400))" +%Y-%m-%dT%H:%M:%SZ)

command -v minisign > /dev/null || { echo "sign-package.sh: minisign is not installed" >&2; exit 1; }
[ -x "$manifest_tool" ] || { echo "sign-package.sh: no corvina-manifest at $manifest_tool" >&2; exit 1; }

trap 'rm -f "$meta4" "$meta4.minisig"' ERR
"$manifest_tool" --published "$published" ${manifest_options[@]+"${manifest_options[@]}"} "$package" > "$meta4"
minisign -S -s "$key" -m "$meta4" -x "$meta4.minisig" \
  -t "file:$(basename "$meta4") published:$published expires:$expires" > /dev/null
echo "$meta4"
echo "$meta4.minisig"
