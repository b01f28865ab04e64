#pragma once
// The sqlite export: one SQLite database file. A table per database table,
// named after it, with a column per field (INTEGER for byte, word and int;
// TEXT for the texts and for date-times in ISO 8601, which sort as moments;
// BLOB for raw fields), then "unk_data" BLOB (the trailer) and "record"
// INTEGER (the grid's record number). Two more tables describe the file:
//   qelm_tables (name, sql_table, kind, object_id, pages, records, rows, warnings)
//   qelm_fields (sql_table, position, name, column_name, type_code, type_name,
//                length, storage_length, width)
// With a provenance (see Manifest.h), two more say where it came from:
//   qelm_provenance (key, value): tool, version, command_line (a JSON array),
//                   started_utc, finished_utc, host, and case, examiner,
//                   note when given
//   qelm_sources (source, path, status, error, size, modified_utc, sha256):
//                   a row per source, `source` its short id
// Everything goes in one transaction through prepared statements.
#include <memory>
#include <string>
#include <string_view>

#include "AtomicFile.h"
#include "TableWriter.h"

struct sqlite3;

namespace qelm {

struct Provenance;

std::unique_ptr<TableWriter> MakeSqliteWriter(const std::string& path, const OutputOptions& output);

// The tables every SQLite export may hold besides the database's: a
// database table of one of these names takes a suffix ("qelm_tables_2").
inline constexpr std::string_view OwnTables[] = {"qelm_tables", "qelm_fields", "qelm_provenance", "qelm_sources"};

// A quoted SQL identifier: in double quotes, its quotes doubled.
std::string Quoted(std::string_view name);

// Creates and fills qelm_provenance and qelm_sources in the open database
// `db` (being written to `path`, which failures name).
void WriteProvenanceTables(sqlite3* db, const std::string& path, const Provenance& provenance);

}  // namespace qelm
