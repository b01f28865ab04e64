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

std::string ParsedArgs::Option(std::string_view name, std::string fallback) const {
    for (const auto& [key, value] : options)
        if (key == name) fallback = value;
    return fallback;
}

ParsedArgs ParseArgs(const std::vector<std::string>& args, std::initializer_list<std::string_view> valued,
                     std::size_t positionalCount) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t eq = arg.find('=');
        const std::string key = arg.substr(0, eq);
        bool known = false;
        for (std::string_view v : valued) known = known || v == key;
        if (!known) throw UsageError("unknown option \"" + key + "\"");
        if (eq != std::string::npos) {
            parsed.options.emplace_back(key, arg.substr(eq + 1));
        } else {
            if (i + 1 >= args.size()) throw UsageError("option \"" + key + "\" needs a value");
            parsed.options.emplace_back(key, args[++i]);
        }
    }
    if (parsed.positional.size() != positionalCount) throw UsageError("wrong number of arguments");
    return parsed;
}

}  // namespace qelm::cli
