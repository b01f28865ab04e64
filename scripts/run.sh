#!/usr/bin/env bash
# Builds the viewer and qelmdump, writes the sample database beside the
# executables and starts the viewer; without a display it prints the
# sample's tables and one table with qelmdump instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target qelmview qelmdump qelmgen
./build/tools/qelmgen sample build/qelm_data.00
if [ -x build/app/qelmview ]; then cp build/qelm_data.00 build/app/qelm_data.00; fi
cp build/qelm_data.00 build/cli/qelm_data.00

if [ -x build/app/qelmview ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/app/qelmview
fi
echo "No display (or no viewer): the sample database through qelmdump."
./build/cli/qelmdump tables build/cli/qelm_data.00
echo
./build/cli/qelmdump show --format tsv build/cli/qelm_data.00 calendar
