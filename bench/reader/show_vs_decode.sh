#!/bin/sh
# `qelmdump show` against decoding alone, side by side on one file, each
# format and the baseline in turn, ROUNDS times: wall time and peak memory
# from /usr/bin/time (on a loaded machine compare user + sys). Output goes to /dev/null (the writer's own cost) unless
# OUT names a file.
#   bench/reader/show_vs_decode.sh BUILD FILE [TABLE] [ROUNDS]
set -eu
build=$1 file=$2 table=${3:-bigtable} rounds=${4:-3} out=${OUT:-/dev/null}
measure() {
  label=$1; shift
  /usr/bin/time -f "$label wall %e s, user %U s, sys %S s, peak %M KB" "$@" > "$out" 2>>/tmp/show_vs_decode.$$ || true
  tail -n 1 /tmp/show_vs_decode.$$
}
i=0
while [ "$i" -lt "$rounds" ]; do
  measure decode "$build/bench/reader/qelm_decode_only" "$file" "$table"
  for f in csv tsv json; do
    measure "show-$f" "$build/cli/qelmdump" show --format "$f" "$file" "$table"
  done
  i=$((i + 1))
done
rm -f /tmp/show_vs_decode.$$
