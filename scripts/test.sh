#!/usr/bin/env bash
# Builds and runs every test, in stages, and ends with one line per stage and
# a last line "N passed, M failed" over all of them; exits non-zero when any
# stage fails. The stages:
#   build+ctest  the full build (RelWithDebInfo) and every test under ctest:
#                unit (GoogleTest), window (QtTest, offscreen platform), CLI
#   race-hunt    the window tests and every test that starts a thread again,
#                until they fail, RACE_REPEAT times, with more parallel jobs
#                than processors and a load generator (stress-ng) beside them
#   package      the desktop entry, file type and manual page, the Debian
#                package, what it holds and depends on, its executables
#   asan         every library, executable and test, the window's included,
#                built again with AddressSanitizer and UndefinedBehaviorSanitizer
#                (-O1), and every test under ctest
#   tsan         the reader, version, export and CLI libraries, the window's
#                thread runner (which needs no Qt) and their tests built with
#                ThreadSanitizer (-O1); every test among them that starts a
#                thread (ctest label threads) runs
#   fuzz         each fuzz target for its share of FUZZ_SECONDS (clang,
#                libFuzzer, ASan and UBSan), from seeds the tests write; the
#                database reader fuzzed by a build without ASan, its corpus
#                then replayed under ASan
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
JOBS=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
RACE_REPEAT=${RACE_REPEAT:-5}
RACE_SECONDS=${RACE_SECONDS:-900}
RESULTS=$(mktemp -d)
trap 'rm -rf "$RESULTS"' EXIT

# record STAGE PASSED FAILED: what a stage counted.
record() { echo "$2 $3" >"$RESULTS/$1.count"; }

# ctest_counted STAGE COMMAND...: runs a ctest command, records its counts,
# and fails when a test failed or ctest gave no count.
ctest_counted() {
  local stage=$1 log
  shift
  log="$RESULTS/$stage.ctest.log"
  local rc=0
  "$@" 2>&1 | tee "$log" || rc=$?
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1) || true
  if [ -z "$line" ]; then
    record "$stage" 0 1
    return 1
  fi
  local failed total
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$line")
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  record "$stage" $((total - failed)) "$failed"
  [ "$rc" -eq 0 ] && [ "$failed" -eq 0 ]
}

# check STAGE WHAT COMMAND...: one counted check of a stage that is not ctest.
check() {
  local stage=$1 what=$2
  shift 2
  local passed failed
  read -r passed failed <"$RESULTS/$stage.count" 2>/dev/null || { passed=0; failed=0; }
  if "$@"; then
    record "$stage" $((passed + 1)) "$failed"
  else
    echo "$stage: FAILED: $what"
    record "$stage" "$passed" $((failed + 1))
  fi
}

stage_build_ctest() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$JOBS"
  QT_QPA_PLATFORM=offscreen ctest_counted build+ctest ctest --test-dir build --output-on-failure --timeout 600 -j "$JOBS"
}

# The window tests and every test that starts a thread (ctest labels gui
# and threads), each run until it fails, at most RACE_REPEAT times, with two
# jobs per processor and one processor hog per processor beside them: a test
# that depends on which thread runs first, or on how fast, fails here. The
# whole stage is bounded by RACE_SECONDS.
stage_race_hunt() {
  stress-ng --cpu "$JOBS" --timeout "${RACE_SECONDS}s" --quiet &
  # The hog's id in the trap itself: the trap runs after this function's
  # locals are gone.
  trap "kill $! 2>/dev/null || true" EXIT
  QT_QPA_PLATFORM=offscreen ctest_counted race-hunt timeout "$RACE_SECONDS" ctest --test-dir build -L 'gui|threads' \
    --output-on-failure --repeat until-fail:"$RACE_REPEAT" --timeout 600 -j $((JOBS * 2))
}

package_deb_holds() {
  local deb=$1 contents f
  contents=$(dpkg-deb --contents "$deb")
  for f in bin/qelmview bin/qelmdump share/applications/qelmview.desktop share/icons/hicolor/scalable/apps/qelmview.svg \
           share/mime/packages/qelmview.xml share/man/man1/qelmdump.1; do
    grep -q " ./usr/$f$" <<<"$contents" || { echo "$deb lacks /usr/$f"; return 1; }
  done
}

package_deb_depends() {
  local deb=$1 depends p
  depends=$(dpkg-deb --field "$deb" Depends)
  for p in libqt6widgets6 libgsf-1-114 libsqlite3-0 libc6; do
    grep -q "\b$p\b" <<<"$depends" || { echo "$deb does not depend on $p: $depends"; return 1; }
  done
  echo "package: $deb, Depends: $depends"
}

# The stripped executables of the package still carry their version block.
package_versions() {
  local deb=$1 caption exe
  rm -rf build/deb-root && dpkg-deb -x "$deb" build/deb-root
  caption="qelm_data.00 Viewer v$(dpkg-deb --field "$deb" Version)"
  for exe in qelmview qelmdump; do
    [ "$(env -u DISPLAY -u WAYLAND_DISPLAY build/deb-root/usr/bin/$exe --version)" = "$caption" ] ||
      { echo "$exe --version does not print \"$caption\""; return 1; }
  done
}

stage_package() {
  record package 0 0
  check package "desktop entry" desktop-file-validate data/qelmview.desktop
  rm -rf build/mime && mkdir -p build/mime/packages && cp data/qelmview-mime.xml build/mime/packages/
  check package "file type" bash -c "update-mime-database build/mime 2>/dev/null &&
    grep -qx '50:application/x-qelm-data:\*qelm_data.00' build/mime/globs2"
  check package "manual page" bash -c \
    'test -z "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l build/data/qelmdump.1 2>&1 >/dev/null)"'
  rm -f build/qelmview_*.deb
  check package "cpack" bash -c "cd build && cpack -G DEB >/dev/null"
  local deb
  deb=$(echo build/qelmview_*_*.deb)
  check package "package contents" package_deb_holds "$deb"
  check package "package dependencies" package_deb_depends "$deb"
  check package "package versions" package_versions "$deb"
  local failed
  read -r _ failed <"$RESULTS/package.count"
  [ "$failed" -eq 0 ]
}

stage_asan() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQELM_SANITIZE=address -DQELM_BENCH=OFF >/dev/null
  cmake --build build-asan -j "$JOBS"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest_counted asan ctest --test-dir build-asan --output-on-failure --timeout 900 -j "$JOBS"
}

# Qt is not built with TSan, so the window stays out of this build; every
# thread of the libraries (the batch pipe, the decoded table source, the
# deflate pipeline, the export workers, the temporary-file table, qelmdump's
# exports) runs in the tests labelled threads. A test with one thread cannot
# race: those run under ASan.
stage_tsan() {
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQELM_SANITIZE=thread -DQELM_GUI=OFF -DQELM_BENCH=OFF \
    >/dev/null
  cmake --build build-tsan -j "$JOBS"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest_counted tsan ctest --test-dir build-tsan -L threads --output-on-failure --timeout 900 -j "$JOBS"
}

# fuzz_target NAME SECONDS: one target from the seeds, its log kept. The
# database reader is fuzzed by the build without ASan (several times the
# inputs a second); every input it keeps then runs through the ASan build.
fuzz_target() {
  local name=$1 seconds=$2 fuzzer=./build-fuzz/tests/fuzz/qelm_fuzz_$1
  [ "$name" != database ] || fuzzer=./build-fuzz-fast/tests/fuzz/qelm_fuzz_database
  if "$fuzzer" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 \
      -print_final_stats=1 build-fuzz/corpus/"$name" >build-fuzz/fuzz-"$name".log 2>&1; then
    echo "-- $name: ${seconds} s"
    grep -E "DONE|stat::(number_of_executed_units|average_exec_per_sec)" build-fuzz/fuzz-"$name".log
  else
    tail -n 40 build-fuzz/fuzz-"$name".log
    echo "fuzz: $name failed"
    return 1
  fi
  if [ "$name" = database ] && ! ./build-fuzz/tests/fuzz/qelm_fuzz_database -runs=0 -max_len=65536 -rss_limit_mb=4096 \
      build-fuzz/corpus/database >build-fuzz/asan-database.log 2>&1; then
    tail -n 40 build-fuzz/asan-database.log
    echo "fuzz: database corpus failed under ASan"
    return 1
  fi
}

stage_fuzz() {
  record fuzz 0 0
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELM_GUI=OFF \
    -DQELM_FUZZ=ON -DQELM_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$JOBS" --target qelm_fuzz_seeds qelm_fuzz_database qelm_fuzz_versionblock qelm_fuzz_elf
  CC=clang CXX=clang++ cmake -S . -B build-fuzz-fast -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELM_GUI=OFF \
    -DQELM_FUZZ=ON -DQELM_FUZZ_ASAN=OFF -DQELM_BENCH=OFF >/dev/null
  cmake --build build-fuzz-fast -j "$JOBS" --target qelm_fuzz_database
  ./build-fuzz/tests/fuzz/qelm_fuzz_seeds build-fuzz/corpus
  # Each target with its share of the time: half for the database reader, a
  # quarter each for the version block and the executable file. With two
  # processors or more the database reader runs beside the other two, each
  # target on a processor of its own for all of its time.
  local quarter=$((FUZZ_SECONDS / 4))
  ((quarter > 0)) || quarter=1
  if ((JOBS >= 2)); then
    fuzz_target database $((quarter * 2)) >"$RESULTS/fuzz-database.out" 2>&1 &
    local database=$!
    check fuzz versionblock fuzz_target versionblock "$quarter"
    check fuzz elf fuzz_target elf "$quarter"
    local rc=0
    wait "$database" || rc=$?
    cat "$RESULTS/fuzz-database.out"
    check fuzz database test "$rc" -eq 0
  else
    check fuzz database fuzz_target database $((quarter * 2))
    check fuzz versionblock fuzz_target versionblock "$quarter"
    check fuzz elf fuzz_target elf "$quarter"
  fi
  local failed
  read -r _ failed <"$RESULTS/fuzz.count"
  ((failed == 0)) && echo "fuzz: no crash in ${FUZZ_SECONDS} s"
  ((failed == 0))
}

# run_stage NAME FUNCTION: runs a stage in a shell of its own that stops at
# its first failing command; a stage that stops before it counted anything
# counts as one failure.
STAGES=()
run_stage() {
  local name=$1 start rc=0
  start=$(date +%s)
  echo "== $name"
  set +e
  (
    set -e
    "$2"
  )
  rc=$?
  set -e
  if [ ! -f "$RESULTS/$name.count" ]; then
    record "$name" 0 1
  fi
  local passed failed
  read -r passed failed <"$RESULTS/$name.count"
  if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1  # stopped after its tests passed (a build or a step between them)
    record "$name" "$passed" "$failed"
  fi
  STAGES+=("$name: $passed passed, $failed failed ($(($(date +%s) - start)) s)")
}

run_stage build+ctest stage_build_ctest
run_stage race-hunt stage_race_hunt
run_stage package stage_package
run_stage asan stage_asan
run_stage tsan stage_tsan
run_stage fuzz stage_fuzz

echo "== summary"
total_passed=0
total_failed=0
for line in "${STAGES[@]}"; do
  echo "$line"
done
for f in "$RESULTS"/*.count; do
  read -r passed failed <"$f"
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
done
echo "$total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
