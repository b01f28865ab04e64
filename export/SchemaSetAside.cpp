#include "SchemaSetAside.h"

#include <sqlite3.h>

namespace qelm {

namespace {

// The temporary table that holds the rows set aside: a schema row with its row id.
constexpr const char* AsideTable = "temp.qelm_schema_set_aside";

std::string Literal(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

int Exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

}  // namespace

int SchemaSetAside::BeforeCreate(sqlite3* db) {
    if (created_++ < TablesPerMove) return SQLITE_OK;
    created_ = 1;
    if (!moved_) {
        // Defensive mode would refuse the writes to the schema table.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, static_cast<int*>(nullptr));
        const int rc = Exec(db, std::string("CREATE TEMP TABLE ") + AsideTable +
                            " (id INTEGER PRIMARY KEY, type TEXT, name TEXT, tbl_name TEXT, rootpage INTEGER, sql TEXT)");
        if (rc != SQLITE_OK) return rc;
        moved_ = true;
        // Every row but the kept tables' and the newest one: the newest keeps
        // the highest row id in the table, so that the rows of the tables made
        // next take ids after every row set aside.
        condition_ = "rowid < (SELECT max(rowid) FROM main.sqlite_schema)";
        for (const std::string& name : keep_) condition_ += " AND name <> " + Literal(name);
    }
    return Exec(db, std::string("PRAGMA writable_schema=ON; INSERT INTO ") + AsideTable +
                " SELECT rowid, * FROM main.sqlite_schema WHERE " + condition_ +
                "; DELETE FROM main.sqlite_schema WHERE " + condition_ + "; PRAGMA writable_schema=RESET");
}

int SchemaSetAside::Restore(sqlite3* db) {
    if (!moved_) return SQLITE_OK;
    moved_ = false;
    created_ = 0;
    // RESET turns writing the schema off and makes SQLite read the schema
    // again, strictly, when the next statement (the DROP) is prepared.
    return Exec(db, std::string("PRAGMA writable_schema=ON; INSERT INTO main.sqlite_schema (rowid, type, name, tbl_name,"
                            " rootpage, sql) SELECT * FROM ") +
                AsideTable + "; PRAGMA writable_schema=RESET; DROP TABLE " + AsideTable);
}

}  // namespace qelm
