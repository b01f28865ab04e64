#include "Command.h"

#include "AnsiText.h"
#include "Database.h"
#include "TableGrid.h"

namespace qelm::cli {

const Table& RequireTable(const Database& db, const std::string& utf8Name) {
    const auto ansi = Utf8ToAnsiExact(utf8Name);
    const Table* table = ansi ? FindTable(db, *ansi) : nullptr;
    if (!table) throw std::runtime_error("no table named \"" + utf8Name + "\"");
    return *table;
}

}  // namespace qelm::cli
