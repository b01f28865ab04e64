#!/bin/sh
# Exports a 65536 x 256 grid of short texts with the built-in workbook
# server, then has LibreOffice convert the same grid from CSV to .xls, and
# reads our workbook back with LibreOffice (to CSV) to compare the texts.
# LibreOffice is not one of the project's dependencies: install it by hand
# (libreoffice-calc-nogui) for this measurement only.
#
#   bench/export/compare_with_libreoffice.sh BUILD_DIR [WORK_DIR]
set -eu
build=${1:?usage: compare_with_libreoffice.sh BUILD_DIR [WORK_DIR]}
work=${2:-$(mktemp -d)}
bench="$build/bench/export/qelm_export_bench"
command -v soffice >/dev/null || { echo "soffice not found: install libreoffice-calc-nogui by hand" >&2; exit 1; }
mkdir -p "$work/lo" "$work/back"
profile="file://$work/profile"

"$bench" csv "$work/grid.csv"
echo "== built-in workbook server"
/usr/bin/time -f "%e s wall, %U s user, %S s system, %M KB peak" "$bench" xls "$work/grid.xls"
echo "== LibreOffice, CSV to xls"
/usr/bin/time -f "%e s wall, %U s user, %S s system, %M KB peak" \
    soffice -env:UserInstallation="$profile" --headless --convert-to xls --outdir "$work/lo" "$work/grid.csv"
ls -l "$work/grid.xls" "$work/lo/grid.xls"
echo "== LibreOffice reads our workbook back"
soffice -env:UserInstallation="$profile" --headless --convert-to csv --outdir "$work/back" "$work/grid.xls"
if cmp -s "$work/back/grid.csv" "$work/grid.csv"; then
    echo "LibreOffice reads every cell of our workbook as written"
else
    echo "LibreOffice's reading differs from the grid" >&2
    exit 1
fi
