#pragma once
// The json export: a folder with one file per table, each one object
//   {"table": NAME, "fields": [{"name", "type", "length"}, ...],
//    "records": [{COLUMN: VALUE, ...}, ...]}
// written as the records arrive, never built whole. Integers are numbers,
// NULL is null, texts and date-times (ISO 8601) are strings, bytes are
// strings of hexadecimal digits. The keys are the column names (unique
// within the table), the last two "unk_data" (the trailer, listed among the
// fields with the type "trailer") and "record" (the record's number).
#include <memory>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "TableWriter.h"

namespace qelm {

std::unique_ptr<TableWriter> MakeJsonWriter(const std::string& folder, const OutputOptions& output);

// A value as JSON, as both JSON exports write it: a number, null, or a string
// (texts, ISO 8601 date-times, hexadecimal bytes); a date-time out of range
// as null.
void AppendJsonValue(std::string& out, const FieldValue& value);
// What goes before each value of a record: "{"KEY": " for the first column,
// ", "KEY": " for the others (the trailer and the record number last).
std::vector<std::string> JsonRecordKeys(const TableSchema& table);

}  // namespace qelm
