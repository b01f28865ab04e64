#!/usr/bin/env bash
# Builds and runs every test: the full build under ctest (unit, GUI on the
# offscreen platform, CLI), the reader's and the CLI's tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
JOBS=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-60}

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$JOBS"

echo "== sanitizers (ASan + UBSan)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQELM_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure -j "$JOBS"

echo "== fuzz (${FUZZ_SECONDS} s)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELM_GUI=OFF -DQELM_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$JOBS" --target qelm_fuzz
mkdir -p build-fuzz/corpus
./build-fuzz/tests/fuzz/qelm_fuzz_seeds build-fuzz/corpus
./build-fuzz/tests/fuzz/qelm_fuzz -max_total_time="$FUZZ_SECONDS" -max_len=65536 -rss_limit_mb=4096 \
  build-fuzz/corpus 2>&1 | tail -n 5
echo "fuzz: no crash in ${FUZZ_SECONDS} s"
