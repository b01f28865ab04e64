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
#   xlsx    `qelmdump export --format xlsx` of a table of 1,000,000 records,
#           against `qelmdump export --format csv` of the same table: the
#           xlsx ÷ csv ratio (compare_with_libreoffice.sh sets it against
#           LibreOffice). Each run prints the load average beside it: the
#           machine may be shared.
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
tables=$("$q" tables "$db" | cut -f1 | tr '\n' ' ')

# Runs "$@" once; prints "WALL_SECONDS PEAK_KB CPU_SECONDS" (CPU: user +
# system of the command and its children; the machine may be shared, so
# the processor time is the steadier figure).
measure() {
    /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time"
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
    awk '{ printf "%.4f\n", $2 / $1 }' | sort -n | awk -v name="$1" '{ r[NR] = $1 } END {
        printf "%s: ratio min %.2f median %.2f max %.2f over %d runs\n", name, r[1], r[int((NR + 1) / 2)], r[NR], NR }'
}

echo "database: $db ($(stat -c %s "$db") bytes), tables: $(echo $tables | wc -w)"
: >"$work/sqlite.pairs"; : >"$work/csv.pairs"; : >"$work/sqlite.cpu"; : >"$work/csv.cpu"
: >"$work/xlsx.pairs"; : >"$work/xlsx.cpu"
i=1
while [ "$i" -le "$repeats" ]; do
    sync
    set -- $(measure "$q" export --overwrite "$db" "$work/export.sqlite"); ours_t=$1; ours_m=$2; ours_c=$3
    sync
    set -- $(measure "$work/import.sh"); base_t=$1; base_m=$2; base_c=$3
    echo "sqlite run $i: export $ours_t s wall, $ours_c s cpu, $ours_m KB peak;" \
         "show|sqlite3 .import $base_t s wall, $base_c s cpu, $base_m KB peak"
    echo "$ours_t $base_t" >>"$work/sqlite.pairs"
    echo "$ours_c $base_c" >>"$work/sqlite.cpu"

    sync
    set -- $(measure "$q" export --format csv --overwrite "$db" "$work/csv"); ours_t=$1; ours_m=$2; ours_c=$3
    sync
    set -- $(measure "$work/show.sh"); base_t=$1; base_m=$2; base_c=$3
    echo "csv run $i: export $ours_t s wall, $ours_c s cpu, $ours_m KB peak;" \
         "show csv $base_t s wall, $base_c s cpu, $base_m KB peak"
    echo "$ours_t $base_t" >>"$work/csv.pairs"
    echo "$ours_c $base_c" >>"$work/csv.cpu"

    sync
    set -- $(measure "$q" export --format xlsx --overwrite --tables bigtable "$small" "$work/million.xlsx"); ours_t=$1; ours_m=$2; ours_c=$3
    sync
    set -- $(measure "$q" export --format csv --overwrite --tables bigtable "$small" "$work/million-csv"); base_t=$1; base_m=$2; base_c=$3
    echo "xlsx run $i (load $(cut -d' ' -f1 /proc/loadavg)): export xlsx $ours_t s wall, $ours_c s cpu, $ours_m KB peak;" \
         "export csv $base_t s wall, $base_c s cpu, $base_m KB peak"
    # Reversed pairs: the ratio is xlsx ÷ csv.
    echo "$base_t $ours_t" >>"$work/xlsx.pairs"
    echo "$base_c $ours_c" >>"$work/xlsx.cpu"
    i=$((i + 1))
done
ratios "sqlite: show|sqlite3 .import wall time / export wall time" <"$work/sqlite.pairs"
ratios "sqlite: show|sqlite3 .import cpu time / export cpu time" <"$work/sqlite.cpu"
ratios "csv: show csv wall time / export wall time (export's speed relative to show)" <"$work/csv.pairs"
ratios "csv: show csv cpu time / export cpu time" <"$work/csv.cpu"
ratios "xlsx: export xlsx wall time / export csv wall time" <"$work/xlsx.pairs"
ratios "xlsx: export xlsx cpu time / export csv cpu time" <"$work/xlsx.cpu"
ls -l "$work/export.sqlite" "$work/import.sqlite" "$work/million.xlsx"
