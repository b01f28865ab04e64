#pragma once
// The sqlite export: one SQLite database file. A table per database table,
// named after it, with a column per field (INTEGER for byte, word and int;
// TEXT for the texts and for date-times in ISO 8601, which sort as moments;
// BLOB for raw fields), then "unk_data" BLOB (the trailer) and "record"
// INTEGER (the grid's record number). Two more tables describe the file:
//   qelm_tables (name, sql_table, kind, object_id, pages, records, rows, warnings)
//   qelm_fields (sql_table, position, name, column_name, type_code, type_name,
//                length, storage_length, width)
// Everything goes in one transaction through prepared statements.
#include <memory>
#include <string>

#include "AtomicFile.h"
#include "TableWriter.h"

namespace qelm {

std::unique_ptr<TableWriter> MakeSqliteWriter(const std::string& path, const OutputOptions& output);

}  // namespace qelm
