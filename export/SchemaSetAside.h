#pragma once
// Keeps the cost of SQLite's CREATE TABLE independent of the number of
// tables already made, so that a file of tens of thousands of tables is
// written in time that follows their number rather than its square.
//
// SQLite spends on every CREATE TABLE time in proportion to the tables its
// connection knows: the change of the schema cookie walks every table of
// the schema (to drop cached foreign-key triggers), and the new table's row
// is read back by a scan of the whole schema table. Every few tables,
// therefore, the schema rows of the tables made so far are moved, with
// their row ids, into a temporary table of the connection, and the
// connection forgets them (writable_schema, then its RESET); their pages
// stay where they are. Restore() puts the rows back unchanged, in the
// places they had, and has SQLite read the whole schema again, which fails
// if the rows do not make a sound schema: the file ends with exactly the
// schema table that creating the tables one by one would have left.
//
// While rows are set aside SQLite cannot see the tables they describe, so
// the caller keeps names unique itself (UniqueNames), refers to the main
// database's tables as main."NAME" (an unqualified name would find the
// temporary table first if it had the same name), and creates no index,
// view or trigger. Tables named in `keep` stay visible throughout.
#include <cstddef>
#include <string>
#include <vector>

struct sqlite3;

namespace qelm {

class SchemaSetAside {
public:
    // How many tables are made between two moves.
    static constexpr std::size_t TablesPerMove = 64;

    explicit SchemaSetAside(std::vector<std::string> keep) : keep_(std::move(keep)) {}

    // Before each CREATE TABLE of the main database of `db`; returns SQLite's result.
    int BeforeCreate(sqlite3* db);
    // The rows set aside back in the schema table; returns SQLite's result.
    // Called inside the transaction that made the tables, before COMMIT.
    int Restore(sqlite3* db);

private:
    std::vector<std::string> keep_;
    std::string condition_;   // which schema rows move, made at the first move
    std::size_t created_ = 0;  // tables made since the last move
    bool moved_ = false;       // rows are in the temporary table
};

}  // namespace qelm
