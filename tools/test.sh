#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with CTest: first a plain build (build/),
# where the style checks (clang-format, clang-tidy) run before the tests, then a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/).
#   --plain     only the plain build
#   --sanitize  only the sanitizer build
set -euo pipefail
cd "$(dirname "$0")/.."

variants=(plain sanitize)
case "${1:-}" in
  --plain) variants=(plain) ;;
  --sanitize) variants=(sanitize) ;;
  "") ;;
  *) echo "usage: $0 [--plain|--sanitize]" >&2; exit 64 ;;
esac

bash tools/install-deps.sh

jobs=$(nproc)
for variant in "${variants[@]}"; do
  if [ "$variant" = plain ]; then
    dir=build; flags=(-DCORVINA_SANITIZE=OFF)
  else
    dir=build-asan; flags=(-DCORVINA_SANITIZE=ON)
  fi
  echo "== $variant build in $dir"
  cmake -S . -B "$dir" -G Ninja "${flags[@]}"
  cmake --build "$dir" -j "$jobs"
  if [ "$variant" = plain ]; then
    bash tools/check-style.sh "$dir"
  fi
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
