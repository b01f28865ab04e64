#!/bin/sh
# Checks the many-source folder layout against a real engine that reads
# folders of files: DuckDB, through the npm package @duckdb/node-api (which
# ships the engine; this script installs it with npm into WORK_DIR/node and
# nothing of the build or the tests needs it). Makes a case folder of
# several phones (the sample, a copy with a different texts, and generated
# large files), exports it as csv and as jsonl with --recursive, loads every
# table=NAME/source=ID/part.EXT with hive_partitioning and union_by_name, and
# compares DuckDB's count per table and source with the manifest's
# rows_written. Prints one line per table and source, and exits 1 on any
# difference.
#
#   bench/export/duckdb_check.sh BUILD_DIR [WORK_DIR] [LARGE_FILES] [MEGABYTES]
#
# Needs node and npm (Debian: apt-get install nodejs npm).
set -eu
build=${1:?usage: duckdb_check.sh BUILD_DIR [WORK_DIR] [LARGE_FILES] [MEGABYTES]}
work=${2:-$(mktemp -d)}
large=${3:-2}
mb=${4:-16}
q="$build/cli/qelmdump"
gen="$build/tools/qelmgen"
command -v npm >/dev/null || { echo "npm not found: apt-get install nodejs npm" >&2; exit 1; }
mkdir -p "$work/node" "$work/case"
[ -d "$work/node/node_modules/@duckdb/node-api" ] ||
  npm install --prefix "$work/node" --no-audit --no-fund --silent @duckdb/node-api >/dev/null

for i in 1 2 3; do
  mkdir -p "$work/case/phone$i"
  "$gen" sample "$work/case/phone$i/qelm_data.00" >/dev/null
done
# Three samples with the same bytes are one source; make two of them differ
# in a byte no table reads (past the last page), so that each is its own.
printf 'A' >>"$work/case/phone2/qelm_data.00"
printf 'BB' >>"$work/case/phone3/qelm_data.00"
i=0
while [ "$i" -lt "$large" ]; do
  i=$((i + 1))
  mkdir -p "$work/case/large$i/nested"
  f="$work/case/large$i/nested/qelm_data.00"
  [ -f "$f" ] || "$gen" large "$f" "$mb" >/dev/null
  printf '%s' "$i" >>"$f"
done

status=0
for format in csv jsonl; do
  out="$work/out-$format"
  rm -rf "$out"
  "$q" export --format "$format" --recursive "$work/case" "$out" >/dev/null
  cat >"$work/node/check.mjs" <<'JS'
import { DuckDBConnection } from '@duckdb/node-api';
import fs from 'node:fs';
import path from 'node:path';
const [root, format] = process.argv.slice(2);
const manifest = JSON.parse(fs.readFileSync(path.join(root, 'manifest.json'), 'utf8'));
const expected = new Map();
for (const s of manifest.sources)
  if (s.status === 'read') for (const t of s.tables) expected.set(`${t.name}\t${s.id}`, t.rows_written);
const connection = await DuckDBConnection.create();
const quote = (s) => `'${s.replaceAll("'", "''")}'`;
const seen = new Map();
for (const dir of fs.readdirSync(root).filter((d) => d.startsWith('table=')).sort()) {
  // Every part of the table, whatever its source; an empty JSON Lines file
  // has no columns to read, and counts nothing.
  const parts = fs.readdirSync(path.join(root, dir)).map((s) => path.join(root, dir, s, `part.${format}`))
    .filter((p) => format === 'csv' || fs.statSync(p).size > 0);
  const table = dir.slice('table='.length);
  for (const s of fs.readdirSync(path.join(root, dir))) seen.set(`${table}\t${s.slice('source='.length)}`, 0);
  if (parts.length === 0) continue;
  const list = `[${parts.map(quote).join(', ')}]`;
  const from = format === 'csv'
    ? `read_csv(${list}, hive_partitioning = true, hive_types = {'source': VARCHAR}, union_by_name = true, header = true, all_varchar = true, quote = '"', escape = '"')`
    : `read_json(${list}, format = 'newline_delimited', hive_partitioning = true, hive_types = {'source': VARCHAR}, union_by_name = true)`;
  const reader = await connection.runAndReadAll(`SELECT source, count(*) FROM ${from} GROUP BY source`);
  for (const [source, count] of reader.getRows()) seen.set(`${table}\t${source}`, Number(count));
}
let bad = 0;
for (const [key, want] of expected) {
  const got = seen.get(key);
  const ok = got === want;
  if (!ok) bad++;
  console.log(`${format}\t${key}\tmanifest ${want}\tduckdb ${got}\t${ok ? 'ok' : 'DIFFERENT'}`);
}
for (const key of seen.keys()) if (!expected.has(key)) { bad++; console.log(`${format}\t${key}\tnot in the manifest`); }
process.exit(bad ? 1 : 0);
JS
  node "$work/node/check.mjs" "$out" "$format" || status=1
done
[ "$status" -eq 0 ] && echo "every count matches" || echo "counts differ" >&2
exit "$status"
