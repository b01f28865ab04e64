#pragma once
// What the whole-database export tests share: reading the files back with
// other programs' readers (python3's csv and json modules, openpyxl), and
// records made by hand in the typed view the decoder hands over.
#include <cstdint>
#include <string>
#include <vector>

#include "Database.h"
#include "ExportReport.h"
#include "TableSchema.h"
#include "TableWriter.h"
#include "TestSupport.h"
#include "TypedRecord.h"

struct sqlite3;

namespace qelm::exporttest {

using Workspace = testsupport::ScratchDir;

bool HaveOpenpyxl();

// The rows of a CSV file as python3's csv module reads them (UTF-8, the
// byte-order mark taken off when `bom`).
std::vector<std::vector<std::string>> ReadCsvWithPython(const Workspace& ws, const std::string& path, char delimiter,
                                                        bool bom);

// A JSON file as python3's json module reads it, flattened one line per
// value: "table\tNAME", "field\tNAME\tTYPE\tLENGTH", then per record and key
// "value\tRECORD_INDEX\tKEY\tPYTHON_TYPE\tVALUE" (VALUE as str()).
std::vector<std::string> ReadJsonWithPython(const Workspace& ws, const std::string& path);

// A workbook as openpyxl reads it, texts decoded from the format's _xHHHH_
// escape as Excel decodes them.
struct XlsxCell {
    int row, col;            // 1-based, as openpyxl counts
    std::string type;        // openpyxl's data_type: "n", "s", "d", ...
    std::string format;      // number_format
    std::string pyType;      // "int", "float", "str", "datetime"
    std::string value;       // str(value); a datetime in isoformat()
};
struct XlsxSheet {
    std::string name;
    int rows = 0, cols = 0;
    std::vector<XlsxCell> cells;
    const XlsxCell* Find(int row, int col) const;
};
std::vector<XlsxSheet> ReadXlsxWithOpenpyxl(const Workspace& ws, const std::string& path);

// A record made by hand: the values keep their own storage, and the view
// points into it afresh each time (so copies stay sound).
class HandRecord {
public:
    explicit HandRecord(std::uint64_t number, std::uint64_t offset = 0) : number_(number), offset_(offset) {}
    HandRecord& Null();
    HandRecord& Int(std::int64_t v);
    HandRecord& Text(std::string text);
    HandRecord& Date(std::int64_t stored);
    HandRecord& Raw(std::vector<std::uint8_t> bytes);
    HandRecord& Trailer(std::vector<std::uint8_t> bytes);
    TypedRecord View() const;

private:
    struct Value {
        FieldValue value;
        std::string text;
        std::vector<std::uint8_t> bytes;
    };
    FieldValue Point(const Value& v) const;

    std::uint64_t number_;
    std::uint64_t offset_;
    std::vector<Value> values_;
    Value trailer_;
    mutable std::vector<FieldValue> view_;
};

// The stored value of a moment: seconds since 1970 and a fraction in 1/65536 s.
constexpr std::int64_t Stored(std::int64_t seconds, std::int64_t fraction = 0) { return seconds * 65536 + fraction; }

// Windows-1251 bytes of a UTF-8 name, as the catalog stores it.
std::string Ansi(const std::string& utf8);

// A database whose catalog gives the schemas: one table per name, each with
// the fields num (int), Name (varchar 40), name (nchar 10: a repeated name in
// another case), when (date-time), raw (type 99, 4 bytes) and record (word:
// a field named like an extra column). No records: the tests make them.
struct SchemaFixture {
    Workspace ws;
    Database db;
    std::vector<TableSchema> schemas;
    explicit SchemaFixture(const std::vector<std::string>& tableNames);
};

// The 12-byte trailer of the first hand-made record.
extern const std::vector<std::uint8_t> TrailerBytes;
// Two records that between them hold every kind of value for the fixture's
// fields: beyond Windows-1251, empty, quotes and line breaks, a fraction of
// a second, bytes with zeros, NULLs.
std::vector<HandRecord> Records();

// An SQLite database opened read-only through the sqlite3 library.
class SqliteDb {
public:
    explicit SqliteDb(const std::string& path);
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    ~SqliteDb();
    // Every row of `sql`, each value as "null", "int:N", "text:T" or
    // "blob:HEX" (uppercase).
    std::vector<std::vector<std::string>> Rows(const std::string& sql) const;

private:
    ::sqlite3* db_ = nullptr;
};
using Rows = std::vector<std::vector<std::string>>;

// Runs the writer over the tables, each taking every record.
void WriteAllTables(TableWriter& w, const std::vector<TableSchema>& schemas, const std::vector<HandRecord>& records,
                    std::vector<TableReport>& reports);

// Mounts a tmpfs of `kib` KiB (read-only when asked) at `dir`; false (with the reason in
// `why`) when this test run may not mount.
bool MountSmallTmpfs(const std::string& dir, unsigned kib, std::string& why, bool readOnly = false);
void Unmount(const std::string& dir);

}  // namespace qelm::exporttest
