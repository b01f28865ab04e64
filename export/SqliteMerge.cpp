/*
 * Merges several exported SQLite databases into one new file, written under a temporary name.
 * Merger makes two passes over the parts and attaches each one in turn as the schema "part". In
 * the first pass, Learn folds every part's record tables and columns into tables_ and byName_. Run
 * then creates the merged tables in one transaction, and Copy inserts each part's rows in a
 * transaction of its own, tagging every row with the part's source id. The provenance tables come
 * last, then the database is closed and the file committed; any SQLite failure throws a FileError
 * naming the output path.
 */
#include "SqliteMerge.h"

#include <sqlite3.h>

#include <unordered_map>

#include "FileError.h"
#include "SchemaSetAside.h"
#include "SqliteExport.h"
#include "TableSchema.h"

namespace qelm {

namespace {

struct MergedColumn {
    std::string Name;
    // The declared type from table_info; an empty string means the column is declared without a
    // type, which Learn sets when sources disagree.
    std::string Type;
};

struct MergedTable {
    std::string Name;  // the SQL table's name
    std::vector<MergedColumn> Columns;
    std::unordered_map<std::string, std::size_t> Index;  // folded name -> column
    // Set by Run to "source", or to "source_2" and so on when a column already folds to that name;
    // Copy puts the source id there.
    std::string SourceColumn;
};

class Merger {
public:
    Merger(const std::string& out, const OutputOptions& output) : file_(out, output) {
        Check(sqlite3_open_v2(file_.TempPath().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr));
        // A temporary renamed into place when whole: no journal, no syncs.
        Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
             " PRAGMA cache_size=-16384; PRAGMA page_size=16384");
    }
    Merger(const Merger&) = delete;
    Merger& operator=(const Merger&) = delete;
    // Run sets db_ to null after closing, so this close only acts when Run did not finish;
    // sqlite3_close_v2 on a null handle does nothing.
    ~Merger() { sqlite3_close_v2(db_); }

    void Run(const std::vector<SqlitePart>& parts, const Provenance& provenance) {
        // Every part is learned before any table is created, so each merged table is created once
        // with the union of all parts' columns.
        for (const SqlitePart& part : parts) Learn(part);
        Exec("BEGIN");
        Exec("CREATE TABLE qelm_tables (source TEXT, name TEXT, sql_table TEXT, kind TEXT, object_id INTEGER,"
             " pages INTEGER, records INTEGER, rows INTEGER, warnings INTEGER);"
             "CREATE TABLE qelm_fields (source TEXT, sql_table TEXT, position INTEGER, name TEXT, column_name TEXT,"
             " type_code INTEGER, type_name TEXT, length INTEGER, storage_length INTEGER, width INTEGER)");
        // The names are unique already (byName_), as setting tables aside needs.
        SchemaSetAside aside({std::begin(OwnTables), std::end(OwnTables)});
        for (MergedTable& t : tables_) {
            UniqueNames names;
            std::string create = "CREATE TABLE main." + Quoted(t.Name) + " (";
            for (const MergedColumn& c : t.Columns) {
                // Registering each column name first means the source column takes a suffix only
                // when a part's own column already folds to "source".
                names.Make(c.Name);
                create += Quoted(c.Name) + (c.Type.empty() ? "" : " " + c.Type) + ", ";
            }
            t.SourceColumn = names.Make("source");
            create += Quoted(t.SourceColumn) + " TEXT)";
            // BeforeCreate is called before each CREATE and Restore once after the last one, both
            // with the names of the describing tables.
            Check(aside.BeforeCreate(db_));
            Exec(create);
        }
        Check(aside.Restore(db_));
        Exec("COMMIT");
        // Each part is copied in its own transaction, outside the one that made the schema.
        for (const SqlitePart& part : parts) Copy(part);
        Exec("BEGIN");
        WriteProvenanceTables(db_, file_.Path(), provenance);
        Exec("COMMIT");
        // The close is checked before Commit, so a failing close throws and the file is never
        // committed.
        Check(sqlite3_close(db_));
        db_ = nullptr;
        file_.Commit();
    }

private:
    // The part's tables and their columns, into the merged schema.
    void Learn(const SqlitePart& part) {
        Attach(part);
        for (const std::string& name : PartTables()) {
            const std::string key = FoldAscii(name);
            auto found = byName_.find(key);
            if (found == byName_.end()) {
                // A name that folds to one already seen joins that table, and the first spelling
                // met names it: "Notes" then "NOTES" give one table "Notes".
                found = byName_.emplace(key, tables_.size()).first;
                tables_.push_back({name, {}, {}, {}});
            }
            MergedTable& t = tables_[found->second];
            Query("PRAGMA part.table_info(" + Quoted(name) + ")", [&](sqlite3_stmt* s) {
                const std::string column = Text(s, 1), type = Text(s, 2);
                // A column is added under its first folded name; when a later part declares it
                // with another type, the type is cleared. For example, INTEGER in one part and
                // TEXT in another leave the column untyped.
                const auto [at, added] = t.Index.emplace(FoldAscii(column), t.Columns.size());
                if (added) t.Columns.push_back({column, type});
                else if (t.Columns[at->second].Type != type) t.Columns[at->second].Type.clear();
            });
        }
        Detach();
    }

    void Copy(const SqlitePart& part) {
        Attach(part);
        Exec("BEGIN");
        for (const std::string& name : PartTables()) {
            // Learn saw the same parts, so every table and column name of this part is found in
            // the merged schema.
            const MergedTable& t = tables_[byName_.at(FoldAscii(name))];
            // columns lists the merged spellings and select lists the part's own, both in
            // table_info order, so the two lists pair up one to one; merged columns the part lacks
            // stay NULL.
            std::string columns;
            Query("PRAGMA part.table_info(" + Quoted(name) + ")", [&](sqlite3_stmt* s) {
                columns += Quoted(t.Columns[t.Index.at(FoldAscii(Text(s, 1)))].Name) + ", ";
            });
            std::string select;
            Query("PRAGMA part.table_info(" + Quoted(name) + ")",
                  [&](sqlite3_stmt* s) { select += Quoted(Text(s, 1)) + ", "; });
            // The only parameter is the trailing ?, bound to the part's source id for every row.
            WithSource("INSERT INTO " + Quoted(t.Name) + " (" + columns + Quoted(t.SourceColumn) + ") SELECT " + select +
                           "? FROM part." + Quoted(name),
                       part.Source);
        }
        // These rely on the part's describing tables having their columns in the order the merged
        // ones list after source.
        WithSource("INSERT INTO qelm_tables SELECT ?, * FROM part.qelm_tables", part.Source);
        WithSource("INSERT INTO qelm_fields SELECT ?, * FROM part.qelm_fields", part.Source);
        Exec("COMMIT");
        Detach();
    }

    // The part's tables of records in the order made (a wide table's
    // continuations too), without the describing ones.
    std::vector<std::string> PartTables() {
        std::vector<std::string> names;
        // ORDER BY rowid follows the order the part created its tables; the describing tables are
        // skipped because Copy adds their rows separately, with a source column.
        Query("SELECT name FROM part.sqlite_schema WHERE type = 'table' ORDER BY rowid", [&](sqlite3_stmt* s) {
            std::string name = Text(s, 0);
            for (std::string_view own : OwnTables)
                if (name == own) return;
            names.push_back(std::move(name));
        });
        return names;
    }

    void Attach(const SqlitePart& part) {
        sqlite3_stmt* s = Prepare("ATTACH DATABASE ? AS part");
        // The path goes in as a bound value, so its characters are never parsed as SQL.
        sqlite3_bind_text(s, 1, part.Path.c_str(), -1, SQLITE_TRANSIENT);
        Finish(s, sqlite3_step(s));
    }
    void Detach() { Exec("DETACH DATABASE part"); }

    void WithSource(const std::string& sql, const std::string& source) {
        sqlite3_stmt* s = Prepare(sql);
        sqlite3_bind_text(s, 1, source.c_str(), -1, SQLITE_TRANSIENT);
        Finish(s, sqlite3_step(s));
    }

    template <class Row>
    void Query(const std::string& sql, Row row) {
        sqlite3_stmt* s = Prepare(sql);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) row(s);
        Finish(s, rc);
    }

    static std::string Text(sqlite3_stmt* s, int i) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        // A NULL value gives an empty string; the byte count keeps text that holds a NUL whole.
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
    }

    sqlite3_stmt* Prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        Check(sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr));
        return s;
    }
    void Finish(sqlite3_stmt* s, int rc) {
        sqlite3_finalize(s);
        // The statement is finalized before the code is checked, so a throw does not leave it
        // open; both DONE and OK count as success.
        if (rc != SQLITE_DONE && rc != SQLITE_OK) Check(rc);
    }
    void Exec(const std::string& sql) { Check(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr)); }
    void Check(int rc) const {
        if (rc == SQLITE_OK) return;
        // A nonzero system errno is reported in preference to SQLite's message; without a handle,
        // only the code's generic text is left.
        const int err = db_ ? sqlite3_system_errno(db_) : 0;
        if (err != 0) throw FileError("Cannot write file", file_.Path(), err);
        throw FileError("Cannot write file", file_.Path(), db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    }

    AtomicFile file_;
    sqlite3* db_ = nullptr;
    std::vector<MergedTable> tables_;
    std::unordered_map<std::string, std::size_t> byName_;
};

}  // namespace

void MergeSqliteParts(const std::vector<SqlitePart>& parts, const std::string& out, const OutputOptions& output,
                      const Provenance& provenance) {
    // The Merger is a temporary, so its destructor closes the database once Run returns or throws.
    Merger(out, output).Run(parts, provenance);
}

}  // namespace qelm
