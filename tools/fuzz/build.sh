#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer + UBSan in build-fuzz/ and
# runs each one, then the plain driver of the same build, for RUNS inputs each.
#   tools/fuzz/build.sh [RUNS]          default 1000000
# Coverage instrumentation covers our code (-fsanitize=fuzzer-no-link everywhere), so
# libFuzzer steers into the decoders' branches; corpora are kept in build-fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-1000000}
jobs=$(( $(nproc 2>/dev/null || echo 2) < 6 ? $(nproc 2>/dev/null || echo 2) : 6 ))
command -v clang++ >/dev/null || { echo "clang++ is needed (apt-get install clang)" >&2; exit 2; }
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DPR_FUZZ=ON -DPR_BENCH=OFF -DPR_WERROR=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_CXX_FLAGS_RELEASE="" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_all fuzz_drive
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build-fuzz/corpus build-fuzz/seeds
./build-fuzz/tools/fuzz/fuzz_drive --write-seeds build-fuzz/seeds >/dev/null
status=0
for t in $(./build-fuzz/tools/fuzz/fuzz_drive --list); do
  mkdir -p "build-fuzz/corpus/$t"
  echo "== libFuzzer $t: $runs inputs"
  log="build-fuzz/fuzz_$t.log"
  if ./build-fuzz/tools/fuzz/fuzz_"$t" -runs="$runs" -timeout=10 -max_len=4096 -print_final_stats=1 \
       "build-fuzz/corpus/$t" "build-fuzz/seeds/$t" >"$log" 2>&1; then
    grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|Done )" "$log" || true
  else
    status=1
    tail -n 40 "$log"
  fi
done
echo "== plain driver: $runs inputs per target"
./build-fuzz/tools/fuzz/fuzz_drive --runs "$runs" || status=1
exit $status
