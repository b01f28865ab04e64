#include "SqliteExport.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>

#include "BatchPipe.h"
#include "FileError.h"
#include "JsonString.h"
#include "Manifest.h"
#include "SchemaSetAside.h"
#include "SqlRowBatch.h"

namespace qelm {

std::string Quoted(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

namespace {

std::string_view SqlType(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::Integer: return "INTEGER";
        case ColumnKind::Text:
        case ColumnKind::DateTime: return "TEXT";
        case ColumnKind::Bytes: return "BLOB";
    }
    return "BLOB";
}

// Memory statistics cost a lock and a count on every allocation; nothing
// here reads them. Only possible before the library's first use in the
// process; later it is left as it is.
void QuietLibrary() {
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)done;
}

class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }
    sqlite3_stmt*& Ref() { return stmt_; }
    sqlite3_stmt* Get() const { return stmt_; }
    void Reset() {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// The connection, closed last (after every statement is finalised).
struct Connection {
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { sqlite3_close_v2(db); }
    sqlite3* db = nullptr;
};

// Rows go to SQLite in statements of several rows each: a statement's
// fixed cost (its start, its cursor, its end) then falls on many rows.
constexpr std::size_t RowsPerStatement = 32;
// Rows per batch handed to the inserting thread, and the batches that go
// round: a few megabytes at most, however long the table.
constexpr std::size_t StatementsPerBatch = 64;
constexpr std::size_t BatchesInFlight = 4;
// A batch goes early when its texts pass this size (long texts).
constexpr std::size_t BatchTextBytes = std::size_t{4} << 20;

// A table with more columns than SQLite allows in one table goes into
// several: the first holds the first fields, the trailer and the columns
// after it; each further one ("NAME (2)", ...) the record's number and
// locator (its key: join on "record") and the next fields.
//
// The decoder's thread copies each record's values into a batch; a second
// thread binds and inserts the batches, so decoding and SQLite's work go on
// side by side. Outside a table (creating tables, the describing rows) the
// connection is used from the caller's thread, with the inserting thread idle.
class SqliteWriter final : public TableWriter {
public:
    SqliteWriter(const std::string& path, const OutputOptions& output) : file_(path, output) {
        QuietLibrary();
        // Connection and statements pass between the two threads, used by one
        // at a time (the batch pipe orders them): no mutex around every call.
        Check(sqlite3_open_v2(file_.TempPath().c_str(), &conn_.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                              nullptr));
        // The file is a temporary that is renamed into place only when whole,
        // so SQLite need neither journal nor sync it; one writer holds it.
        Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
             "PRAGMA temp_store=MEMORY; PRAGMA cache_size=-16384; PRAGMA page_size=16384");
        Exec("BEGIN");
        Exec("CREATE TABLE qelm_tables (name TEXT, sql_table TEXT, kind TEXT, object_id INTEGER, pages INTEGER,"
             " records INTEGER, rows INTEGER, warnings INTEGER)");
        Exec("CREATE TABLE qelm_fields (sql_table TEXT, position INTEGER, name TEXT, column_name TEXT,"
             " type_code INTEGER, type_name TEXT, length INTEGER, storage_length INTEGER, width INTEGER)");
        Prepare(tableRow_, "INSERT INTO qelm_tables VALUES (?,?,?,?,?,?,?,?)");
        Prepare(fieldRow_, "INSERT INTO qelm_fields VALUES (?,?,?,?,?,?,?,?,?)");
        for (std::string_view own : OwnTables) tableNames_.Make(std::string(own));
    }

    void Start(const std::vector<TableSchema>&) override {}

    void BeginTable(const TableSchema& table, TableReport& report) override {
        pipe_.Drain();
        table_ = &table;
        report_ = &report;
        // SQLite keeps names beginning with "sqlite_" for itself.
        const std::string base =
            FoldedStartsWith(table.Name, "sqlite_") ? "_" + table.Name : table.Name.empty() ? "_" : table.Name;
        const std::vector<const ExportColumn*> tail = TailColumns(table);
        const std::size_t fields = table.Fields.size();
        columns_ = fields + 1 + tail.size();
        // A row's values in the batch: the fields, the trailer, the tail.
        std::vector<std::uint32_t> tailValues;
        for (std::size_t i = 0; i < tail.size(); ++i) tailValues.push_back(static_cast<std::uint32_t>(fields + 1 + i));
        const auto limit = static_cast<std::size_t>(sqlite3_limit(conn_.db, SQLITE_LIMIT_COLUMN, -1));
        const std::size_t room = limit > tail.size() + 1 ? limit - tail.size() - 1 : 1;  // fields per table
        parts_.clear();
        fieldPart_.assign(fields, 0);
        std::size_t field = 0;
        do {
            Part& part = parts_.emplace_back();
            const bool first = parts_.size() == 1;
            part.sqlName = tableNames_.Make(first ? base : base + " (" + std::to_string(parts_.size()) + ")");
            // main.: while tables are set aside a temporary table could have the name.
            std::string create = "CREATE TABLE main." + Quoted(part.sqlName) + " (";
            std::string sep;
            if (!first) {
                for (std::size_t i = 0; i < tail.size(); ++i) {
                    create += sep + Quoted(tail[i]->Name) + " " + std::string(SqlType(tail[i]->Kind));
                    sep = ", ";
                    part.values.push_back(tailValues[i]);
                }
                ExportWarning w;
                w.Kind = ColumnsContinuedWarning;
                w.Field = table.Fields[field].Name;
                report.Add(std::move(w));
            }
            for (const std::size_t end = std::min(fields, field + room); field < end; ++field) {
                create += sep + Quoted(table.Fields[field].Name) + " " + std::string(SqlType(table.Fields[field].Kind));
                sep = ", ";
                part.values.push_back(static_cast<std::uint32_t>(field));
                fieldPart_[field] = parts_.size() - 1;
            }
            if (first) {
                create += sep + Quoted(table.Trailer.Name) + " BLOB";
                part.values.push_back(static_cast<std::uint32_t>(fields));
                for (std::size_t i = 0; i < tail.size(); ++i) {
                    create += ", " + Quoted(tail[i]->Name) + " " + std::string(SqlType(tail[i]->Kind));
                    part.values.push_back(tailValues[i]);
                }
            }
            create += ")";
            Check(aside_.BeforeCreate(conn_.db));
            Exec(create);
        } while (field < fields);
        // As many rows a statement as SQLite's limit on parameters allows.
        const auto parameters = static_cast<std::size_t>(sqlite3_limit(conn_.db, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
        std::size_t fewest = RowsPerStatement;
        for (Part& part : parts_) {
            const std::size_t columns = part.values.size();
            part.rowsPerStatement = std::clamp<std::size_t>(parameters / columns, 1, RowsPerStatement);
            fewest = std::min(fewest, part.rowsPerStatement);
            std::string row = "(";
            for (std::size_t i = 0; i < columns; ++i) row += i == 0 ? "?" : ",?";
            row += ")";
            const std::string insert = "INSERT INTO main." + Quoted(part.sqlName) + " VALUES ";
            std::string many = insert;
            for (std::size_t i = 0; i < part.rowsPerStatement; ++i) (many += i == 0 ? "" : ",") += row;
            Prepare(part.insert, insert + row);
            Prepare(part.insertMany, many);
        }
        batchRows_ = fewest * StatementsPerBatch;
        filledRows_ = 0;
        rowsWritten_ = 0;
    }

    // Copies the values: the record's own stay valid only until it returns.
    void WriteRecord(const TypedRecord& record) override {
        SqlRowBatch& batch = pipe_.Filling();
        for (const FieldValue& v : record.Fields) Add(batch, v);
        Add(batch, record.Trailer);
        TailValues(*table_, record, tail_);
        for (const FieldValue& v : tail_) Add(batch, v);
        if (++filledRows_ == batchRows_ || batch.TextBytes() >= BatchTextBytes) {
            pipe_.Send();
            filledRows_ = 0;
        }
    }

    void EndTable() override {
        pipe_.Drain();
        filledRows_ = 0;
        report_->RowsWritten += rowsWritten_;
        const TableSchema& t = *table_;
        sqlite3_stmt* s = tableRow_.Get();
        BindText(s, 1, t.Name);
        BindText(s, 2, parts_.front().sqlName);
        BindText(s, 3, t.System ? "system" : "user");
        sqlite3_bind_int64(s, 4, t.ObjectId);
        sqlite3_bind_int64(s, 5, static_cast<sqlite3_int64>(t.Pages));
        sqlite3_bind_int64(s, 6, static_cast<sqlite3_int64>(report_->RecordsDecoded));
        sqlite3_bind_int64(s, 7, static_cast<sqlite3_int64>(report_->RowsWritten));
        sqlite3_bind_int64(s, 8, static_cast<sqlite3_int64>(report_->WarningTotal()));
        Step(s);
        s = fieldRow_.Get();
        for (std::size_t i = 0; i < t.Fields.size(); ++i) {
            const ExportColumn& c = t.Fields[i];
            BindText(s, 1, parts_[fieldPart_[i]].sqlName);
            sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(i + 1));
            BindText(s, 3, c.FieldName);
            BindText(s, 4, c.Name);
            sqlite3_bind_int64(s, 5, c.TypeCode);
            BindText(s, 6, c.TypeName);
            sqlite3_bind_int64(s, 7, c.Length);
            sqlite3_bind_int64(s, 8, c.StorageLength);
            sqlite3_bind_int64(s, 9, c.Width);
            Step(s);
        }
    }

    void Describe(const Provenance& provenance) override {
        pipe_.Drain();
        WriteProvenanceTables(conn_.db, file_.Path(), provenance);
    }

    void Finish() override {
        pipe_.Drain();
        parts_.clear();
        tableRow_.Reset();
        fieldRow_.Reset();
        Check(aside_.Restore(conn_.db));
        Exec("COMMIT");
        Check(sqlite3_close(conn_.db));
        conn_.db = nullptr;
        file_.Commit();
        files_.push_back(file_.Path());
    }

    std::vector<std::string> Files() const override { return files_; }

private:
    static bool FoldedStartsWith(std::string_view name, std::string_view prefix) {
        if (name.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = name[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != prefix[i]) return false;
        }
        return true;
    }

    [[noreturn]] void Fail(int rc) const {
        // A failing write names the system's reason (a full disk, a folder
        // gone read-only); anything else SQLite's own words.
        int err = conn_.db ? sqlite3_system_errno(conn_.db) : 0;
        if ((rc & 0xFF) == SQLITE_FULL) err = ENOSPC;
        if (err != 0 && (rc & 0xFF) != SQLITE_CONSTRAINT) throw FileError("Cannot write file", file_.Path(), err);
        throw FileError("Cannot write file", file_.Path(), conn_.db ? sqlite3_errmsg(conn_.db) : sqlite3_errstr(rc));
    }
    void Check(int rc) const {
        if (rc != SQLITE_OK) Fail(rc);
    }
    void Exec(const std::string& sql) { Check(sqlite3_exec(conn_.db, sql.c_str(), nullptr, nullptr, nullptr)); }
    void Prepare(Statement& s, const std::string& sql) {
        Check(sqlite3_prepare_v3(conn_.db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s.Ref(),
                                 nullptr));
    }
    void Step(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) Fail(rc);
        sqlite3_reset(s);
    }
    static void BindText(sqlite3_stmt* s, int i, std::string_view text) {
        sqlite3_bind_text64(s, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }

    static void Add(SqlRowBatch& batch, const FieldValue& v) {
        switch (v.Type) {
            case ValueType::Null: batch.AddNull(); return;
            case ValueType::Integer: batch.AddInteger(v.Integer); return;
            case ValueType::Text: batch.AddText(v.Text); return;
            case ValueType::DateTime:
                // Out of the years 0001-9999: NULL (the decoder has reported it).
                batch.AddTextFrom([&](std::string& out) { return AppendIsoDateTime(out, v.Integer); });
                return;
            case ValueType::Bytes: batch.AddBlob(v.Raw); return;
        }
    }

    // On the inserting thread: the batch's rows, as many at a time as a
    // statement takes, the rest one by one. The batch outlives each step, so
    // its texts and bytes are bound in place.
    void Insert(const SqlRowBatch& batch) {
        const std::size_t rows = batch.ValueCount() / columns_;
        for (const Part& part : parts_) {
            const std::size_t per = part.rowsPerStatement;
            const std::size_t many = rows / per * per;
            for (std::size_t row = 0; row < rows;) {
                const bool group = row < many;
                sqlite3_stmt* s = group ? part.insertMany.Get() : part.insert.Get();
                const std::size_t count = group ? per : 1;
                int parameter = 0;
                for (std::size_t r = row; r < row + count; ++r)
                    for (const std::uint32_t v : part.values) Bind(s, ++parameter, batch, r * columns_ + v);
                Step(s);
                row += count;
            }
        }
        rowsWritten_ += rows;
    }

    static void Bind(sqlite3_stmt* s, int i, const SqlRowBatch& batch, std::size_t index) {
        const SqlValue& v = batch.Value(index);
        switch (v.Type) {
            case SqlValue::Kind::Null: sqlite3_bind_null(s, i); return;
            case SqlValue::Kind::Integer: sqlite3_bind_int64(s, i, v.Integer); return;
            case SqlValue::Kind::Text: sqlite3_bind_text64(s, i, batch.Data(v), v.Size, SQLITE_STATIC, SQLITE_UTF8); return;
            // A zero-length blob, not NULL: the value was there, just empty.
            case SqlValue::Kind::Blob: sqlite3_bind_blob64(s, i, batch.Data(v), v.Size, SQLITE_STATIC); return;
        }
    }

    // One SQL table of a table: its name, which of a row's values it takes
    // (indexes into the batch's row), and its inserting statements.
    struct Part {
        std::string sqlName;
        std::vector<std::uint32_t> values;
        Statement insert, insertMany;
        std::size_t rowsPerStatement = 1;  // of insertMany
    };

    AtomicFile file_;
    Connection conn_;
    Statement tableRow_, fieldRow_;
    UniqueNames tableNames_;  // SQLite does not see the tables set aside: the names are kept unique here
    SchemaSetAside aside_{{std::begin(OwnTables), std::end(OwnTables)}};
    const TableSchema* table_ = nullptr;
    TableReport* report_ = nullptr;
    std::deque<Part> parts_;               // the table's, the first one first
    std::vector<std::size_t> fieldPart_;   // the part of each field
    std::vector<std::string> files_;
    std::size_t columns_ = 0;           // fields, the trailer, the record number, the locator
    std::vector<FieldValue> tail_;      // the values after the trailer, record by record
    std::size_t batchRows_ = 1;
    std::size_t filledRows_ = 0;    // in the batch being filled
    std::uint64_t rowsWritten_ = 0;  // of this table, counted on the inserting thread
    // Last: its thread stops before anything it uses goes.
    BatchPipe<SqlRowBatch> pipe_{BatchesInFlight, [this](SqlRowBatch& batch) { Insert(batch); }};
};

}  // namespace

std::unique_ptr<TableWriter> MakeSqliteWriter(const std::string& path, const OutputOptions& output) {
    return std::make_unique<SqliteWriter>(path, output);
}

void WriteProvenanceTables(sqlite3* db, const std::string& path, const Provenance& p) {
    const auto check = [&](int rc) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE) throw FileError("Cannot write file", path, sqlite3_errmsg(db));
    };
    check(sqlite3_exec(db,
                       "CREATE TABLE qelm_provenance (key TEXT, value TEXT);"
                       "CREATE TABLE qelm_sources (source TEXT, path TEXT, status TEXT, error TEXT, size INTEGER,"
                       " modified_utc TEXT, sha256 TEXT)",
                       nullptr, nullptr, nullptr));
    Statement row;
    const std::string insert = "INSERT INTO qelm_provenance VALUES (?,?)";
    check(sqlite3_prepare_v2(db, insert.c_str(), -1, &row.Ref(), nullptr));
    const auto text = [&](sqlite3_stmt* s, int i, std::string_view value) {
        sqlite3_bind_text64(s, i, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    };
    const auto add = [&](std::string_view key, std::string_view value) {
        text(row.Get(), 1, key);
        text(row.Get(), 2, value);
        check(sqlite3_step(row.Get()));
        sqlite3_reset(row.Get());
    };
    std::string commandLine = "[";
    for (std::size_t i = 0; i < p.CommandLine.size(); ++i) {
        if (i) commandLine += ", ";
        AppendJsonString(commandLine, p.CommandLine[i]);
    }
    commandLine += "]";
    add("tool", p.Tool);
    add("version", p.Version);
    add("command_line", commandLine);
    add("started_utc", p.Started);
    add("finished_utc", UtcNow());
    add("host", p.Host);
    if (!p.Case.empty()) add("case", p.Case);
    if (!p.Examiner.empty()) add("examiner", p.Examiner);
    if (!p.Note.empty()) add("note", p.Note);
    row.Reset();
    check(sqlite3_prepare_v2(db, "INSERT INTO qelm_sources VALUES (?,?,?,?,?,?,?)", -1, &row.Ref(), nullptr));
    for (const ManifestSource& source : p.Sources) {
        sqlite3_stmt* s = row.Get();
        const bool read = source.Status == ManifestSource::State::Read;
        if (read) text(s, 1, source.Id()); else sqlite3_bind_null(s, 1);
        text(s, 2, source.Path);
        text(s, 3, StateName(source.Status));
        if (read) sqlite3_bind_null(s, 4); else text(s, 4, source.Error);
        if (read) sqlite3_bind_int64(s, 5, static_cast<sqlite3_int64>(source.Size)); else sqlite3_bind_null(s, 5);
        if (read && source.Facts.HasModified)
            text(s, 6, UtcTime(source.Facts.ModifiedSeconds, source.Facts.ModifiedNanoseconds));
        else
            sqlite3_bind_null(s, 6);
        if (read) text(s, 7, source.Sha256()); else sqlite3_bind_null(s, 7);
        check(sqlite3_step(s));
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
}

}  // namespace qelm
