#!/usr/bin/env bash
# Runs the URL fuzz target with libFuzzer (clang, AddressSanitizer, UBSan) for a while.
#   tools/fuzz/run-fuzz.sh [SECONDS]      default 300
# New inputs go to build-fuzz/corpus (seeded from tools/fuzz/corpus); crashes to build-fuzz/.
# Copy inputs worth keeping into tools/fuzz/corpus by hand, small ones only.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-300}
dir=build-fuzz
cmake -S . -B "$dir" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCORVINA_BUILD_TESTS=OFF -DCORVINA_LIBFUZZER=ON >/dev/null
cmake --build "$dir" --target crackurl_fuzzer -j "$(nproc)"
mkdir -p "$dir/corpus"
cp -n tools/fuzz/corpus/* "$dir/corpus/" 2>/dev/null || true
cd "$dir"
./tools/fuzz/crackurl_fuzzer -max_total_time="$seconds" -max_len=4096 -artifact_prefix=./ corpus
