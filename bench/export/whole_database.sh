#!/bin/sh
# The whole-database export against what a user would otherwise run, side
# by side in one run, each pair repeated; prints every run's wall time and
# peak memory, and per measurement the ratios (min / median / max).
#
#   bench/export/whole_database.sh BUILD_DIR [WORK_DIR] [MEGABYTES] [REPEATS]
#
#   sqlite  `qelmdump export --format sqlite` of every table, against
#           `qelmdump show --format csv` of each table piped into the sqlite3
#           shell's `.import` (one database, a table per table).
#   csv     `qelmdump export --format csv` of every table, against
#           `qelmdump show --format csv` of each table into a file.
#   xlsx    `qelmdump export --format xlsx` of a table of 1,000,000 records;
#           against LibreOffice converting the same data from CSV when
#           soffice is installed (it is not one of the project's packages).
set -eu
build=${1:?usage: whole_database.sh BUILD_DIR [WORK_DIR] [MEGABYTES] [REPEATS]}
work=${2:-$(mktemp -d)}
mb=${3:-1024}
repeats=${4:-3}
q="$build/cli/qelmdump"
gen="$build/tools/qelmgen"
command -v sqlite3 >/dev/null || { echo "sqlite3 (the shell) not found: apt-get install sqlite3" >&2; exit 1; }
mkdir -p "$work"
db="$work/big.db"
small="$work/million.db"
[ -f "$db" ] || "$gen" large "$db" "$mb" >/dev/null
# About 66 bytes a record: 64 MiB of record pages hold a million records.
[ -f "$small" ] || "$gen" large "$small" 64 >/dev/null
tables=$("$q" tables "$db" | cut -f1)

# Runs "$@" once; prints "SECONDS PEAK_KB".
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    cat "$work/time"
}

# The baseline: each table through show | sqlite3 .import, in one shell
# script so that time covers every table (peak: the largest process).
cat >"$work/import.sh" <<EOS
#!/bin/sh
set -eu
rm -f "$work/import.sqlite"
for t in $tables; do
    "$q" show --format csv "$db" "\$t" | sqlite3 "$work/import.sqlite" ".import --csv /dev/stdin \$t"
done
EOS
cat >"$work/show.sh" <<EOS
#!/bin/sh
set -eu
mkdir -p "$work/show"
for t in $tables; do "$q" show --format csv "$db" "\$t" >"$work/show/\$t.csv"; done
EOS
chmod +x "$work/import.sh" "$work/show.sh"

ratios() {  # NAME then pairs "ours base" on stdin: prints min/median/max of base/ours
    awk -v name="$1" '{ r[NR] = $2 / $1 } END {
        n = asort(r); printf "%s: ratio min %.2f median %.2f max %.2f over %d runs\n", name, r[1], r[int((n + 1) / 2)], r[n], n }'
}

echo "database: $db ($(stat -c %s "$db") bytes), tables: $(echo $tables | wc -w)"
: >"$work/sqlite.pairs"; : >"$work/csv.pairs"; : >"$work/xlsx.pairs"
i=1
while [ "$i" -le "$repeats" ]; do
    sync
    set -- $(measure "$q" export --overwrite "$db" "$work/export.sqlite"); ours_t=$1; ours_m=$2
    sync
    set -- $(measure "$work/import.sh"); base_t=$1; base_m=$2
    echo "sqlite run $i: export $ours_t s ($ours_m KB peak), show|sqlite3 .import $base_t s ($base_m KB peak)"
    echo "$ours_t $base_t" >>"$work/sqlite.pairs"

    sync
    set -- $(measure "$q" export --format csv --overwrite "$db" "$work/csv"); ours_t=$1; ours_m=$2
    sync
    set -- $(measure "$work/show.sh"); base_t=$1; base_m=$2
    echo "csv run $i: export $ours_t s ($ours_m KB peak), show csv $base_t s ($base_m KB peak)"
    echo "$ours_t $base_t" >>"$work/csv.pairs"

    sync
    set -- $(measure "$q" export --format xlsx --overwrite --tables bigtable "$small" "$work/million.xlsx"); ours_t=$1; ours_m=$2
    if command -v soffice >/dev/null; then
        "$q" show --format csv "$small" bigtable >"$work/million.csv"
        sync
        set -- $(measure soffice -env:UserInstallation="file://$work/profile" --headless --convert-to xlsx \
                 --outdir "$work/lo" "$work/million.csv"); base_t=$1; base_m=$2
        echo "xlsx run $i: export $ours_t s ($ours_m KB peak), LibreOffice $base_t s ($base_m KB peak)"
        echo "$ours_t $base_t" >>"$work/xlsx.pairs"
    else
        echo "xlsx run $i: export $ours_t s ($ours_m KB peak); soffice not installed, no comparison"
    fi
    i=$((i + 1))
done
ratios "sqlite: show|sqlite3 .import time / export time" <"$work/sqlite.pairs"
ratios "csv: show csv time / export time (speed of export relative to show)" <"$work/csv.pairs"
[ -s "$work/xlsx.pairs" ] && ratios "xlsx: LibreOffice time / export time" <"$work/xlsx.pairs"
ls -l "$work/export.sqlite" "$work/import.sqlite" "$work/million.xlsx"
