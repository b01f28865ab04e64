/*
 * Helpers the export tests share for reading output back with outside readers and feeding
 * hand-made input to writers. CSV, JSON and xlsx files are read by small python3 scripts run
 * through RunPython, which print one tab-separated, escaped line per row, value or cell; Lines and
 * SplitEscapedLine turn that text back into fields. HandRecord builds records whose typed view is
 * rebuilt from its own storage on each View call, and WriteAllTables drives a TableWriter through
 * its fixed call order. SchemaFixture saves and reopens a catalog-only database so the schemas
 * come from reading it back, and SqliteDb and the tmpfs helpers support the SQLite and full-disk
 * cases.
 */
#include "ExportReadBack.h"

#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "AnsiText.h"
#include "CsvExport.h"
#include "TestDatabase.h"

namespace qelm::exporttest {

namespace {

// Splits on '\n'; a last line without a newline is still kept, a '\r' stays in its line, and empty
// text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The script's output; its complaint as an exception when it fails.
std::string RunReader(const Workspace& ws, const std::string& body, const std::vector<std::string>& args) {
    const RunResult r = RunPython(ws, ".readback.py", body, args);
    // A nonzero exit becomes an exception carrying python's stderr, so a test fails with the
    // reader's complaint instead of comparing empty output.
    if (r.status != 0) throw std::runtime_error("python could not read it: " + r.err);
    return r.out;
}

}  // namespace

bool HaveOpenpyxl() {
    Workspace ws;
    // A fresh scratch directory is used; the answer is true only when the system python exits 0
    // after importing openpyxl.
    return RunProgram(ws, {SystemPython, "-c", "import openpyxl"}).status == 0;
}

std::vector<std::vector<std::string>> ReadCsvWithPython(const Workspace& ws, const std::string& path, char delimiter,
                                                        bool bom) {
    // argv[3] is "utf-8-sig" when bom is set, which drops a leading byte-order mark; strict=True
    // makes bad quoting raise, which becomes an exception through RunReader. An empty row prints a
    // lone tab.
    const std::string out = RunReader(ws, R"PY(
import csv
with open(sys.argv[1], newline='', encoding=sys.argv[3]) as f:
    for row in csv.reader(f, delimiter=sys.argv[2], strict=True):
        print('\t'.join(esc(x) for x in row) if row else '\t')
)PY", {path, std::string(1, delimiter), bom ? "utf-8-sig" : "utf-8"});
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Lines(out)) rows.push_back(SplitEscapedLine(line));
    return rows;
}

std::vector<std::string> ReadJsonWithPython(const Workspace& ws, const std::string& path) {
    // Each value carries its python type name, so tests can tell an int from a str or None.
    const std::string out = RunReader(ws, R"PY(
import json
with open(sys.argv[1], encoding='utf-8') as f:
    doc = json.load(f)
print('table\t' + esc(doc['table']))
for fd in doc['fields']:
    print('field\t%s\t%s\t%s' % (esc(fd['name']), esc(fd['type']), esc(fd['length'])))
for i, rec in enumerate(doc['records']):
    for k, v in rec.items():
        print('value\t%d\t%s\t%s\t%s' % (i, esc(k), type(v).__name__, esc(v)))
)PY", {path});
    return Lines(out);
}

// Linear search; returns nullptr when no cell sits there, which includes every empty cell, since
// the script skips None values.
const XlsxCell* XlsxSheet::Find(int row, int col) const {
    for (const XlsxCell& c : cells)
        if (c.row == row && c.col == col) return &c;
    return nullptr;
}

std::vector<XlsxSheet> ReadXlsxWithOpenpyxl(const Workspace& ws, const std::string& path) {
    // A datetime is printed in isoformat(); other strings have their _xHHHH_ escapes decoded
    // before printing.
    const std::string out = RunReader(ws, R"PY(
import datetime, openpyxl, re
# Texts as Excel reads them: the format's _xHHHH_ escape decoded (openpyxl
# leaves an inline string as written).
xstring = re.compile('_x([0-9A-Fa-f]{4})_')
def text(v):
    return xstring.sub(lambda m: chr(int(m.group(1), 16)), v) if isinstance(v, str) else v
book = openpyxl.load_workbook(sys.argv[1])
for sh in book.worksheets:
    print('sheet\t%s\t%d\t%d' % (esc(sh.title), sh.max_row, sh.max_column))
    for row in sh.iter_rows():
        for c in row:
            if c.value is None:
                continue
            v = c.value.isoformat() if isinstance(c.value, datetime.datetime) else text(c.value)
            print('cell\t%d\t%d\t%s\t%s\t%s\t%s' % (c.row, c.column, c.data_type, esc(c.number_format),
                                                 type(c.value).__name__, esc(v)))
)PY", {path});
    std::vector<XlsxSheet> sheets;
    for (const std::string& line : Lines(out)) {
        const auto p = SplitEscapedLine(line);
        // Lines are recognised by tag and field count, and a cell line before any sheet line is
        // dropped; std::stoi throws if a number field is not numeric.
        if (p[0] == "sheet" && p.size() == 4) sheets.push_back({p[1], std::stoi(p[2]), std::stoi(p[3]), {}});
        else if (p[0] == "cell" && p.size() == 7 && !sheets.empty())
            sheets.back().cells.push_back({std::stoi(p[1]), std::stoi(p[2]), p[3], p[4], p[5], p[6]});
    }
    return sheets;
}

HandRecord& HandRecord::Null() {
    // A default-constructed Value, whatever type FieldValue's default gives.
    values_.push_back({});
    return *this;
}

HandRecord& HandRecord::Int(std::int64_t v) {
    values_.push_back({{ValueType::Integer, v, {}, {}}, {}, {}});
    return *this;
}

HandRecord& HandRecord::Text(std::string text) {
    // The text stays in Value.text; the FieldValue gets it only in Point, so a copied HandRecord
    // never refers to another record's storage.
    values_.push_back({{ValueType::Text, 0, {}, {}}, std::move(text), {}});
    return *this;
}

HandRecord& HandRecord::Date(std::int64_t stored) {
    // The stored count goes in as it is: Stored(1709214307, 32768) is 1709214307 × 65536 + 32768,
    // half a second past that second.
    values_.push_back({{ValueType::DateTime, stored, {}, {}}, {}, {}});
    return *this;
}

HandRecord& HandRecord::Raw(std::vector<std::uint8_t> bytes) {
    values_.push_back({{ValueType::Bytes, 0, {}, {}}, {}, std::move(bytes)});
    return *this;
}

HandRecord& HandRecord::Trailer(std::vector<std::uint8_t> bytes) {
    // Replaces the trailer; a record that never calls Trailer keeps a default-constructed one.
    trailer_ = {{ValueType::Bytes, 0, {}, {}}, {}, std::move(bytes)};
    return *this;
}

// Copies the FieldValue, then fills Text from this Value's string and Raw from a Bytes over this
// Value's bytes.
FieldValue HandRecord::Point(const Value& v) const {
    FieldValue f = v.value;
    if (f.Type == ValueType::Text) f.Text = v.text;
    if (f.Type == ValueType::Bytes) f.Raw = Bytes(v.bytes);
    return f;
}

TypedRecord HandRecord::View() const {
    // view_ is mutable so this const method can rebuild it; each call clears and refills it from
    // values_, so the view follows this object's current storage even after a copy.
    view_.clear();
    for (const Value& v : values_) view_.push_back(Point(v));
    return {number_, view_, Point(trailer_), offset_};
}

// Names given to the fixture are expected to convert exactly.
std::string Ansi(const std::string& utf8) { return Utf8ToAnsiExact(utf8).value(); }

SchemaFixture::SchemaFixture(const std::vector<std::string>& tableNames) {
    testdb::DatabaseBuilder b;
    // Objects are numbered from 200 in the order of the names: three names give 200, 201 and 202.
    std::int32_t object = 200;
    for (const std::string& name : tableNames)
        b.AddTable(Ansi(name), object++,
                   {{"num", testdb::Int, 4},
                    {"Name", testdb::VarChar, 40},
                    {"name", testdb::NChar, 10},
                    {"when", testdb::DateTime, 8},
                    {"raw", 99, 4},
                    {"record", testdb::Word, 2}});
    // Saving and reopening makes the schemas come from the catalog as read back, not from the
    // builder's memory.
    b.Build().Save(ws.File("db"));
    OpenDatabase(db, ws.File("db"));
    // Tables are matched by converted name, so the schemas follow the order of tableNames; a name
    // with no table adds nothing.
    for (const std::string& name : tableNames)
        for (const Table& t : db.Tables)
            if (t.Name() == Ansi(name)) schemas.push_back(MakeTableSchema(db, t));
}

const std::vector<std::uint8_t> TrailerBytes = {0xDE, 0xAD, 0, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 0x7F};

std::vector<HandRecord> Records() {
    std::vector<HandRecord> r;
    r.emplace_back(1, 8224);
    // The values follow the fixture's field order num, Name, name, when, raw, record; 4294967295
    // and 65535 are the largest values of 32 and 16 unsigned bits.
    r.back()
        .Int(4294967295)
        .Text("Zoë 中文 😀 Ђ")
        .Text("")
        .Date(Stored(1709214307, 32768))
        .Raw({0, 1, 0xFF, 0})
        .Int(65535)
        .Trailer(TrailerBytes);
    r.emplace_back(2, 16416);
    r.back()
        .Null()
        .Null()
        .Text("it's \"quoted\", a;b\r\nnext\tline")
        .Null()
        .Raw({})
        .Int(0)
        .Trailer({0xAB});
    return r;
}

void WriteAllTables(TableWriter& w, const std::vector<TableSchema>& schemas, const std::vector<HandRecord>& records,
                    std::vector<TableReport>& reports) {
    // One report per schema, indexed alike.
    reports.resize(schemas.size());
    // The writer expects this order: Start once, then BeginTable, WriteRecord for each record and
    // EndTable per table, then Finish; RecordsDecoded is counted before each write.
    w.Start(schemas);
    for (std::size_t i = 0; i < schemas.size(); ++i) {
        w.BeginTable(schemas[i], reports[i]);
        for (const HandRecord& r : records) {
            ++reports[i].RecordsDecoded;
            w.WriteRecord(r.View());
        }
        w.EndTable();
    }
    w.Finish();
}

SqliteDb::SqliteDb(const std::string& path) {
    // The handle is closed even on failure because the constructor throws and the destructor will
    // not run; sqlite3_close accepts a null handle.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db_);
        throw std::runtime_error("sqlite3 cannot open " + path);
    }
}

SqliteDb::~SqliteDb() { sqlite3_close(db_); }

std::vector<std::vector<std::string>> SqliteDb::Rows(const std::string& sql) const {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    std::vector<std::vector<std::string>> rows;
    // Stops at the first result other than a row, so a step error ends the rows as finishing
    // would.
    while (sqlite3_step(s) == SQLITE_ROW) {
        auto& row = rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            switch (sqlite3_column_type(s, i)) {
                case SQLITE_NULL: row.push_back("null"); break;
                case SQLITE_INTEGER: row.push_back("int:" + std::to_string(sqlite3_column_int64(s, i))); break;
                case SQLITE_TEXT:
                    // Taken with its byte count so that text with embedded zero bytes is kept
                    // whole.
                    row.push_back("text:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                                        std::size_t(sqlite3_column_bytes(s, i))));
                    break;
                case SQLITE_BLOB: {
                    std::string hex = "blob:";
                    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i));
                    AppendHexBytes(hex, Bytes(p, std::size_t(sqlite3_column_bytes(s, i))));
                    row.push_back(hex);
                    break;
                }
                // Floating-point values are shown only as "float", without their value.
                default: row.push_back("float");
            }
        }
    }
    sqlite3_finalize(s);
    return rows;
}

bool MountSmallTmpfs(const std::string& dir, unsigned kib, std::string& why, bool readOnly) {
    // With kib = 64 the option string is "size=64k".
    const std::string options = "size=" + std::to_string(kib) + "k";
    // Mounting needs privileges, so an unprivileged run gets false and a reason to skip with.
    if (::mount("tmpfs", dir.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0) return true;
    why = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) + "); the full-disk case needs root";
    return false;
}

// MNT_DETACH detaches the mount even while files in it are still open; the result is ignored.
void Unmount(const std::string& dir) { ::umount2(dir.c_str(), MNT_DETACH); }

}  // namespace qelm::exporttest
