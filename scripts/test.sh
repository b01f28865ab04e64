#!/usr/bin/env bash
# Builds and runs every test: the full build under ctest (unit, GUI on the
# offscreen platform, CLI), the Debian package and what it installs, the
# reader's and the CLI's tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
JOBS=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-60}

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure --timeout 600 -j "$JOBS"

echo "== package"
desktop-file-validate data/qelmview.desktop
rm -rf build/mime && mkdir -p build/mime/packages && cp data/qelmview-mime.xml build/mime/packages/
update-mime-database build/mime 2>/dev/null
grep -qx '50:application/x-qelm-data:\*qelm_data.00' build/mime/globs2
test -z "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l build/data/qelmdump.1 2>&1 >/dev/null)"
rm -f build/qelmview_*.deb && (cd build && cpack -G DEB >/dev/null)
deb=$(echo build/qelmview_*_*.deb)
contents=$(dpkg-deb --contents "$deb")
for f in bin/qelmview bin/qelmdump share/applications/qelmview.desktop share/icons/hicolor/scalable/apps/qelmview.svg \
         share/mime/packages/qelmview.xml share/man/man1/qelmdump.1; do
  grep -q " ./usr/$f$" <<<"$contents" || { echo "$deb lacks /usr/$f"; exit 1; }
done
depends=$(dpkg-deb --field "$deb" Depends)
for p in libqt6widgets6 libgsf-1-114 liburing2 libc6; do
  grep -q "\b$p\b" <<<"$depends" || { echo "$deb does not depend on $p: $depends"; exit 1; }
done
# The stripped executables of the package still carry their version block.
rm -rf build/deb-root && dpkg-deb -x "$deb" build/deb-root
caption="qelm_data.00 Viewer v$(dpkg-deb --field "$deb" Version)"
for exe in qelmview qelmdump; do
  [ "$(env -u DISPLAY -u WAYLAND_DISPLAY build/deb-root/usr/bin/$exe --version)" = "$caption" ] ||
    { echo "$exe --version does not print \"$caption\""; exit 1; }
done
echo "package: $deb, Depends: $depends"

echo "== sanitizers (ASan + UBSan)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQELM_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure --timeout 900 -j "$JOBS"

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
