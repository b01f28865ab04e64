#pragma once
// Which tables an export takes: every table of the catalog, the user tables
// (names not beginning with "sys"), or the tables named.
#include <string>
#include <vector>

namespace qelm {

struct Database;
struct Table;

struct TableSelection {
    enum class Kind { All, User, Named } Which = Kind::All;
    std::vector<std::string> Names;  // UTF-8, for Named

    // From the command line's values: "all", "user", or table names.
    static TableSelection Parse(const std::vector<std::string>& values);
};

// The tables chosen, in catalog order for All and User (every table of the
// catalog, also several of one name), in the order given for Named (each
// name matched exactly, case included, the first table of that name; a name
// given twice counts once). Throws "no table named ..." for a name no table
// has.
std::vector<const Table*> SelectTables(const Database& db, const TableSelection& selection);

}  // namespace qelm
