#!/bin/sh
# The figures of the evidence features, each side by side with its baseline
# in one run, repeated; prints every run's wall time (s) and peak memory (KB)
# and per measurement the ratios (min / median / max).
#
#   bench/export/many_sources.sh BUILD_DIR [WORK_DIR] [REPEATS] [LARGE_MB] [PHONE_RECORDS]
#
#   jobs      `export --format csv --recursive` of a case of 20 sample-sized
#             files and 4 generated files of LARGE_MB each, --jobs 2 against
#             --jobs 1 (the ratio is jobs1 / jobs2: the speed-up)
#   hash      the SHA-256 of the largest file (`openssl dgst -sha256`, the
#             same hashing the loader does block by block) against
#             `export --format csv` of it: what hashing adds, at most
#   timeline  `timeline` of a generated phone database (qelmgen deleted, with
#             PHONE_RECORDS records: calendars, tasks, calls with date-times)
#             against `export --format csv` of the same file
set -eu
build=${1:?usage: many_sources.sh BUILD_DIR [WORK_DIR] [REPEATS] [LARGE_MB] [PHONE_RECORDS]}
work=${2:-$(mktemp -d)}
repeats=${3:-3}
mb=${4:-256}
phones=${5:-2000000}
q="$build/cli/qelmdump"
gen="$build/tools/qelmgen"
mkdir -p "$work/case"
i=0
while [ "$i" -lt 20 ]; do
  i=$((i + 1))
  f="$work/case/small$i/qelm_data.00"
  mkdir -p "$(dirname "$f")"
  # The same sample made distinct by bytes past its last page.
  [ -f "$f" ] || { "$gen" sample "$f" >/dev/null; printf '%s' "$i" >>"$f"; }
done
i=0
while [ "$i" -lt 4 ]; do
  i=$((i + 1))
  f="$work/case/large$i/qelm_data.00"
  mkdir -p "$(dirname "$f")"
  [ -f "$f" ] || { "$gen" large "$f" "$mb" >/dev/null; printf '%s' "$i" >>"$f"; }
done
phone="$work/phones.00"
[ -f "$phone" ] || "$gen" deleted "$phone" 7 "$phones" >/dev/null

# Runs a command under /usr/bin/time; prints "wall_seconds peak_kb".
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
    rc=$?; [ "$rc" -eq 3 ] || { cat "$work/err.txt" >&2; exit 1; }; }
  cat "$work/time.txt"
}
ratios() {  # a list of ratios: min / median / max
  printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {printf "min %.2f  median %.2f  max %.2f\n", a[1], a[int((NR+1)/2)], a[NR]}'
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
jobs_r=""; hash_r=""; tl_r=""
r=0
while [ "$r" -lt "$repeats" ]; do
  r=$((r + 1))
  rm -rf "$work/o1" "$work/o2"
  set -- $(measure "$q" export --format csv --recursive --jobs 1 "$work/case" "$work/o1"); j1=$1; m1=$2
  set -- $(measure "$q" export --format csv --recursive --jobs 2 "$work/case" "$work/o2"); j2=$1; m2=$2
  echo "jobs     run $r: --jobs 1 ${j1}s ${m1}KB  --jobs 2 ${j2}s ${m2}KB"
  jobs_r="$jobs_r $(echo "$j1 $j2" | awk '{printf "%.4f", $1/$2}')"

  big="$work/case/large1/qelm_data.00"
  rm -rf "$work/o3"
  set -- $(measure "$q" export --format csv "$big" "$work/o3"); e=$1
  set -- $(measure openssl dgst -sha256 "$big"); h=$1
  echo "hash     run $r: export ${e}s  sha256 of the same file ${h}s"
  hash_r="$hash_r $(echo "$h $e" | awk '{printf "%.4f", $1/($2 > 0 ? $2 : 1)}')"

  rm -rf "$work/o4" "$work/t.csv" "$work/t.csv.manifest.json"
  set -- $(measure "$q" export --format csv "$phone" "$work/o4"); e=$1; em=$2
  set -- $(measure "$q" timeline "$phone" "$work/t.csv"); t=$1; tm=$2
  echo "timeline run $r: export ${e}s ${em}KB  timeline ${t}s ${tm}KB  (file $(($(stat -c %s "$phone") / 1024))KB)"
  tl_r="$tl_r $(echo "$t $e" | awk '{printf "%.4f", $1/$2}')"
done
echo "jobs: --jobs 1 / --jobs 2:     $(ratios $jobs_r)"
echo "hash: sha256 / export:         $(ratios $hash_r)"
echo "timeline: timeline / export:   $(ratios $tl_r)"
