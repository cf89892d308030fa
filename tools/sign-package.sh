#!/usr/bin/env bash
# Signs a release of the package: writes PACKAGE.meta4, its manifest (corvina-manifest: the size,
# the SHA-256 of the whole and of every piece, the date of publication, the URLs), and
# PACKAGE.meta4.minisig, the manifest's minisign signature made with SECRET_KEY.
#   tools/sign-package.sh PACKAGE SECRET_KEY [corvina-manifest options...]
# The options after the key go to corvina-manifest: --url URL (again for each mirror),
# --piece-length BYTES. --published is set here, to now, and the trusted comment of the signature
# names the manifest and that date:
#   file:package.exe.meta4 published:2026-05-06T07:08:09Z
# A key with a password makes minisign ask for it. Make a key pair with
#   minisign -G -p corvina.pub -s corvina.key
# and keep the secret key off the build machines. CORVINA_MANIFEST names the corvina-manifest
# binary (default: build/tools/manifest/corvina-manifest in this checkout). Needs Debian's minisign.
# Exits 64 on bad usage, non-zero when either file could not be made (neither is left behind).
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: tools/sign-package.sh PACKAGE SECRET_KEY [corvina-manifest options...]" >&2
  exit 64
fi
package=$1
key=$2
shift 2
manifest_tool=${CORVINA_MANIFEST:-$(dirname "$0")/../build/tools/manifest/corvina-manifest}
meta4=$package.meta4
published=$(date -u +%Y-%m-%dT%H:%M:%SZ)

command -v minisign > /dev/null || { echo "sign-package.sh: minisign is not installed" >&2; exit 1; }
[ -x "$manifest_tool" ] || { echo "sign-package.sh: no corvina-manifest at $manifest_tool" >&2; exit 1; }

trap 'rm -f "$meta4" "$meta4.minisig"' ERR
"$manifest_tool" --published "$published" "$@" "$package" > "$meta4"
minisign -S -s "$key" -m "$meta4" -x "$meta4.minisig" \
  -t "file:$(basename "$meta4") published:$published" > /dev/null
echo "$meta4"
echo "$meta4.minisig"
