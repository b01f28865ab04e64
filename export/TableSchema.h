#pragma once
// What every export says about a table before its records: the table's
// name, its kind and object, and per field the column it becomes. Column
// names are the field names, made unique: a repeated name (compared as
// SQLite and spreadsheet users would, regardless of case) takes a suffix
// "_2", "_3", ...; after the fields come "unk_data" (the record trailer),
// "record" (the grid's record number) and the locator columns:
// "record_offset" (the byte offset of the record's first byte in the
// database file, so that every row can be found again in the source).
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "TypedRecord.h"

namespace qelm {

struct Database;
struct Table;

// How a field's values go out: the column type an SQL database gets.
enum class ColumnKind : std::uint8_t { Integer, Text, DateTime, Bytes };

struct ExportColumn {
    std::string Name;       // unique within the table, UTF-8
    std::string FieldName;  // the catalog's name, UTF-8 ("" for the two extra columns)
    std::uint8_t TypeCode = 0;
    std::string TypeName;   // "int", "varchar", ..., "datetime", or the code in decimal
    std::int32_t Length = 0;         // the catalog's length
    std::int32_t StorageLength = 0;  // the catalog's storage length (-1: none)
    std::int64_t Width = 0;          // bytes the field takes in a record
    ColumnKind Kind = ColumnKind::Bytes;
};

struct TableSchema {
    const Table* Source = nullptr;
    std::string Name;  // UTF-8
    bool System = false;
    std::int32_t ObjectId = 0;
    std::uint64_t Pages = 0;    // pages of the table's object
    std::uint64_t Records = 0;  // records the decoder will hand over
    std::vector<ExportColumn> Fields;  // one per field, in catalog order
    ExportColumn Trailer;              // "unk_data"
    ExportColumn Number;               // "record"
    std::vector<ExportColumn> Locator; // "record_offset"[, "record_origin", "confidence", "recovery_method"]
};

// With `recovered`, the locator columns go on with "record_origin" ("live"
// or "recovered"), "confidence" and "recovery_method" (empty for live rows),
// and a recovered record's "record" is NULL: it has no number in the grid.
TableSchema MakeTableSchema(const Database& db, const Table& table, bool recovered = false);

// The columns after the trailer, in order: "record", then the locator columns.
std::vector<const ExportColumn*> TailColumns(const TableSchema& table);
// Their values for one record, in the same order, into `out` (resized).
void TailValues(const TableSchema& table, const TypedRecord& record, std::vector<FieldValue>& out);

// ASCII letters in lowercase: names compared the way SQLite compares them.
std::string FoldAscii(std::string name);

// Makes names unique the way SQLite compares them (ASCII letters regardless
// of case): the first keeps its name, later ones take "_2", "_3", ...
class UniqueNames {
public:
    std::string Make(const std::string& name);

private:
    std::unordered_set<std::string> taken_;  // folded
};

struct TableReport;

// A decoder's anomaly in the table of `schema` as a warning of `report`;
// record 0 is the page as a whole (its record count), with no field.
void ReportAnomaly(TableReport& report, const TableSchema& schema, const DecodeAnomaly& anomaly);

}  // namespace qelm
