/*
 * Turns command-line values into a selection kind and resolves that selection against the
 * catalog's tables.
 */
#include "TableSelection.h"

#include <algorithm>
#include <stdexcept>

#include "AnsiText.h"
#include "Database.h"

namespace qelm {

TableSelection TableSelection::Parse(const std::vector<std::string>& values) {
    TableSelection s;
    // Only a lone "all" or "user" selects a kind; the same word beside other values is taken as a
    // table name.
    if (values.empty() || (values.size() == 1 && values[0] == "all")) return s;
    if (values.size() == 1 && values[0] == "user") {
        s.Which = Kind::User;
        return s;
    }
    s.Which = Kind::Named;
    s.Names = values;
    return s;
}

std::vector<const Table*> SelectTables(const Database& db, const TableSelection& selection) {
    std::vector<const Table*> tables;
    switch (selection.Which) {
        case TableSelection::Kind::All:
        case TableSelection::Kind::User:
            for (const Table& t : db.Tables)
                if (selection.Which == TableSelection::Kind::All || !t.Name().starts_with("sys")) tables.push_back(&t);
            break;
        case TableSelection::Kind::Named:
            for (const std::string& name : selection.Names) {
                // A name with no exact ANSI form cannot match any table, so it is reported like a
                // missing one.
                const auto ansi = Utf8ToAnsiExact(name);
                const Table* t = ansi ? FindTable(db, *ansi) : nullptr;
                if (!t) throw std::runtime_error("no table named \"" + name + "\"");
                // Duplicates are compared by table, so two names that find the same table add it
                // once.
                if (std::find(tables.begin(), tables.end(), t) == tables.end()) tables.push_back(t);
            }
            break;
    }
    return tables;
}

}  // namespace qelm
