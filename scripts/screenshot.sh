#!/usr/bin/env bash
# Shows the viewer's window under Xvfb with the sample database open and one
# table selected, and saves it as docs/screenshot.png.
#   bash scripts/screenshot.sh [BUILD_DIR [TABLE]]    (defaults: build, pbphoneline)
# The window is the viewer's own (qelmshot links the same library as
# qelmview): it opens the file through the window's open command and selects
# the table in the tree, then grabs the window.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
TABLE=${2:-pbphoneline}
bash scripts/setup.sh
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD" --target qelmgen qelmview qelmshot

work=$(mktemp -d /tmp/qelm.XXXX)
trap 'rm -rf "$work"' EXIT
"$BUILD"/tools/qelmgen sample "$work/qelm_data.00"
mkdir -p docs
xvfb-run -a -s "-screen 0 1024x768x24" \
  "$BUILD"/tools/qelmshot "$work/qelm_data.00" "$TABLE" docs/screenshot.png
echo "docs/screenshot.png written"
