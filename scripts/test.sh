#!/usr/bin/env bash
# Builds and runs every test: the full build under ctest (unit, GUI on the
# offscreen platform, CLI), the reader's and the CLI's tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target.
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

echo "== fuzz (${FUZZ_SECONDS} s in all)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELM_GUI=OFF -DQELM_FUZZ=ON \
  -DQELM_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$JOBS" --target qelm_fuzz_seeds qelm_fuzz_database qelm_fuzz_versionblock qelm_fuzz_elf
./build-fuzz/tests/fuzz/qelm_fuzz_seeds build-fuzz/corpus
# Each target with its share of the time: half for the database reader, a
# quarter each for the version block and the executable file.
for entry in database:2 versionblock:1 elf:1; do
  name=${entry%%:*}
  seconds=$(( FUZZ_SECONDS * ${entry##*:} / 4 ))
  (( seconds > 0 )) || seconds=1
  echo "-- $name: ${seconds} s"
  if ! ./build-fuzz/tests/fuzz/qelm_fuzz_"$name" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 \
      -print_final_stats=1 build-fuzz/corpus/"$name" >build-fuzz/fuzz-"$name".log 2>&1; then
    tail -n 40 build-fuzz/fuzz-"$name".log
    echo "fuzz: $name failed"
    exit 1
  fi
  grep -E "DONE|stat::(number_of_executed_units|average_exec_per_sec)" build-fuzz/fuzz-"$name".log
done
echo "fuzz: no crash in ${FUZZ_SECONDS} s"
