#include "Command.h"

#include "AnsiText.h"
#include "Database.h"
#include "TableGrid.h"

namespace qelm::cli {

const Table& RequireTable(const Database& db, const std::string& utf8Name) {
    const auto ansi = Utf8ToAnsiExact(utf8Name);
    const Table* table = ansi ? FindTable(db, *ansi) : nullptr;
    if (!table && !HasDirectory(db.Pages)) throw std::runtime_error(NotADatabaseMessage());
    if (!table) throw std::runtime_error("no table named \"" + utf8Name + "\"");
    return *table;
}

std::string NotADatabaseMessage(std::string_view path) {
    const std::string file = path.empty() ? std::string("the file") : "\"" + std::string(path) + "\"";
    return file + " is not a qelm_data.00 database: it has no directory page";
}

}  // namespace qelm::cli
