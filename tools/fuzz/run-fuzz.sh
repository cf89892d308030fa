#!/usr/bin/env bash
# Runs a fuzz target with libFuzzer (clang, AddressSanitizer, UBSan) for a while.
#   tools/fuzz/run-fuzz.sh [SECONDS] [crackurl|sidefile]     default 300, crackurl
# New inputs go to build-fuzz/corpus-TARGET (seeded from the committed corpus); crashes to
# build-fuzz/. Copy inputs worth keeping into the committed corpus by hand, small ones only:
# tools/fuzz/corpus for the URL splitter, tools/fuzz/sidefile-corpus for the side-file reader.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-300}
target=${2:-crackurl}
case "$target" in
  crackurl) seed=tools/fuzz/corpus ;;
  sidefile) seed=tools/fuzz/sidefile-corpus ;;
  *) echo "unknown fuzz target: $target (crackurl or sidefile)" >&2; exit 64 ;;
esac
dir=build-fuzz
cmake -S . -B "$dir" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCORVINA_BUILD_TESTS=OFF -DCORVINA_LIBFUZZER=ON >/dev/null
cmake --build "$dir" --target "${target}_fuzzer" -j "$(nproc)"
mkdir -p "$dir/corpus-$target"
cp -n "$seed"/* "$dir/corpus-$target/" 2>/dev/null || true
cd "$dir"
"./tools/fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len=4096 -artifact_prefix=./ "corpus-$target"
