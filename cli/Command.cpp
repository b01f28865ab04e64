/*
 * Helpers shared by the commands: finding a table by a UTF-8 name, and writing paths, source
 * problems and the not-a-database message escaped for a terminal.
 */
#include "Command.h"

#include <cstdio>

#include "AnsiText.h"
#include "ControlEscape.h"
#include "Database.h"
#include "Manifest.h"
#include "TableGrid.h"

namespace qelm::cli {

const Table& RequireTable(const Database& db, const std::string& utf8Name) {
    // If the name has no exact Windows-1251 form, no table can match, so the lookup is skipped.
    const auto ansi = Utf8ToAnsiExact(utf8Name);
    const Table* table = ansi ? FindTable(db, *ansi) : nullptr;
    // The directory is only checked on a miss, so a file without a directory gets the
    // not-a-database message.
    if (!table && !HasDirectory(db.Pages)) throw std::runtime_error(NotADatabaseMessage());
    if (!table) throw std::runtime_error("no table named \"" + utf8Name + "\"");
    return *table;
}

void PrintWrittenFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) std::printf("%s\n", ControlsEscaped(path).c_str());
}

void PrintSourceProblems(const Provenance& provenance) {
    // Sources in any other state print nothing.
    for (const ManifestSource& s : provenance.Sources) {
        if (s.Status == ManifestSource::State::Failed)
            std::fprintf(stderr, "qelmdump: %s\n", ControlsEscaped(s.Error).c_str());
        if (s.Status == ManifestSource::State::Duplicate)
            std::fprintf(stderr, "qelmdump: \"%s\" skipped: %s\n", ControlsEscaped(s.Path).c_str(),
                         ControlsEscaped(s.Error).c_str());
    }
}

std::string NotADatabaseMessage(std::string_view path) {
    // An empty path gives "the file is not ...".
    const std::string file = path.empty() ? std::string("the file") : "\"" + std::string(path) + "\"";
    return file + " is not a qelm_data.00 database: it has no directory page";
}

}  // namespace qelm::cli
