#!/usr/bin/env bash
# Builds the content loader's libFuzzer target with clang under AddressSanitizer + UBSan in
# build-fuzz-content/ and runs it for RUNS inputs (default 1000000), from the shipped scenes.
#   tools/fuzz_content/run.sh [RUNS] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-1000000}
jobs=${2:-1}
command -v clang++ >/dev/null || { echo "clang++ is needed (apt-get install clang)" >&2; exit 2; }
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
cmake -S . -B build-fuzz-content -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DPR_FUZZ_CONTENT=ON -DPR_BENCH=OFF -DPR_WERROR=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_CXX_FLAGS_RELEASE="" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-fuzz-content -j"${BUILD_JOBS:-6}" --target fuzz_content
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
corpus=build-fuzz-content/corpus
mkdir -p "$corpus" build-fuzz-content/seeds
cp content/scenes/*.json build-fuzz-content/seeds/
# Each job runs its share of the inputs; together they make RUNS.
exec ./build-fuzz-content/tools/fuzz_content/fuzz_content -runs=$(( runs / jobs )) -jobs="$jobs" -workers="$jobs" \
  -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 "$corpus" build-fuzz-content/seeds
