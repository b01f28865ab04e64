#!/bin/sh
# Our exports against LibreOffice converting the same data from CSV, side by
# side in one run.
#
#   xlsx  `qelmdump export --format xlsx` of a table of 1,000,000 records
#         against `soffice --headless --convert-to xlsx` of the same table as
#         CSV (`qelmdump show --format csv`), each pair repeated: wall time
#         and peak memory of every run, and the ratios (min / median / max).
#   xls   a 65536 x 256 grid of short texts through the built-in workbook
#         server against LibreOffice converting the grid from CSV to .xls,
#         then our workbook read back by LibreOffice (to CSV) and compared.
#
#   The xlsx export is also set against `qelmdump export --format csv` of
#   the same table (the xlsx ÷ csv ratio), with the load average of each run:
#   the machine may be shared.
#
# LibreOffice is not one of the project's packages and no test needs it:
# this script installs it for this measurement only (libreoffice-calc-nogui).
#
#   bench/export/compare_with_libreoffice.sh BUILD_DIR [WORK_DIR] [REPEATS]
set -eu
build=${1:?usage: compare_with_libreoffice.sh BUILD_DIR [WORK_DIR] [REPEATS]}
work=${2:-$(mktemp -d)}
repeats=${3:-3}
q="$build/cli/qelmdump"
gen="$build/tools/qelmgen"
bench="$build/bench/export/qelm_export_bench"
if ! command -v soffice >/dev/null; then
    SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends libreoffice-calc-nogui
fi
mkdir -p "$work/lo" "$work/back"
profile="file://$work/profile"
lo="soffice -env:UserInstallation=$profile --headless"

# Runs "$@" once; prints "WALL_SECONDS PEAK_KB".
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    cat "$work/time"
}
ratios() {  # NAME then pairs "ours base" on stdin: prints min/median/max of base/ours
    awk '{ printf "%.4f\n", $2 / $1 }' | sort -n | awk -v name="$1" '{ r[NR] = $1 } END {
        printf "%s: ratio min %.2f median %.2f max %.2f over %d runs\n", name, r[1], r[int((NR + 1) / 2)], r[NR], NR }'
}

echo "== xlsx: a table of 1,000,000 records"
small="$work/million.db"
# About 66 bytes a record: 64 MiB of record pages hold a million records.
[ -f "$small" ] || "$gen" large "$small" 64 >/dev/null
"$q" show --format csv "$small" bigtable >"$work/million.csv"
: >"$work/time.pairs"; : >"$work/memory.pairs"; : >"$work/csv.pairs"
i=1
while [ "$i" -le "$repeats" ]; do
    sync
    set -- $(measure "$q" export --format xlsx --overwrite --tables bigtable "$small" "$work/million.xlsx"); ours_t=$1; ours_m=$2
    cp "$work/err" "$work/export.err"
    sync
    set -- $(measure $lo --convert-to xlsx --outdir "$work/lo" "$work/million.csv"); base_t=$1; base_m=$2
    sync
    set -- $(measure "$q" export --format csv --overwrite --tables bigtable "$small" "$work/million-csv"); csv_t=$1
    [ "$i" -gt 1 ] || grep "bigtable:" "$work/export.err"
    echo "run $i (load $(cut -d' ' -f1 /proc/loadavg)): export $ours_t s, $ours_m KB peak;" \
         "LibreOffice $base_t s, $base_m KB peak; export csv $csv_t s"
    echo "$ours_t $base_t" >>"$work/time.pairs"
    echo "$csv_t $ours_t" >>"$work/csv.pairs"
    echo "$ours_m $base_m" >>"$work/memory.pairs"
    i=$((i + 1))
done
ratios "xlsx: LibreOffice time / export time" <"$work/time.pairs"
ratios "xlsx: LibreOffice peak memory / export peak memory" <"$work/memory.pairs"
ratios "xlsx: export xlsx time / export csv time" <"$work/csv.pairs"
ls -l "$work/million.xlsx" "$work/lo/million.xlsx"

echo "== xls: a 65536 x 256 grid of short texts"
[ -x "$bench" ] || { echo "$bench not built (cmake --build BUILD_DIR --target qelm_export_bench)" >&2; exit 1; }
"$bench" csv "$work/grid.csv"
echo "built-in workbook server"
/usr/bin/time -f "%e s wall, %U s user, %S s system, %M KB peak" "$bench" xls "$work/grid.xls"
echo "LibreOffice, CSV to xls"
/usr/bin/time -f "%e s wall, %U s user, %S s system, %M KB peak" $lo --convert-to xls --outdir "$work/lo" "$work/grid.csv"
ls -l "$work/grid.xls" "$work/lo/grid.xls"
echo "LibreOffice reads our workbook back"
$lo --convert-to csv --outdir "$work/back" "$work/grid.xls"
if cmp -s "$work/back/grid.csv" "$work/grid.csv"; then
    echo "LibreOffice reads every cell of our workbook as written"
else
    echo "LibreOffice's reading differs from the grid" >&2
    exit 1
fi
