#pragma once
// The commands of qelmdump: each parses its own arguments and runs.
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qelm {
struct Database;
struct Provenance;
struct Table;
}  // namespace qelm

namespace qelm::cli {

// A wrong call: exit status 2, with the message and the command's usage.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Command {
    std::string_view name;
    std::string_view usage;  // the line after "usage: qelmdump "
    std::string_view help;   // what it does, its options and output
    int (*run)(const std::vector<std::string>& args);
};

std::span<const Command> Commands();

// Finds the table the way the viewer's tree does: exact, case-sensitive,
// the first in catalog order. The name arrives as UTF-8; throws "no table
// named ..." when there is none.
// In a file without a directory it throws NotADatabaseMessage instead.
const Table& RequireTable(const Database& db, const std::string& utf8Name);

// "\"FILE\" is not a qelm_data.00 database: it has no directory page"
// ("the file is ..." without a path).
std::string NotADatabaseMessage(std::string_view path = {});

// The files a command wrote, one a line on standard output. A path may hold
// any byte but NUL: its control characters and backslashes are escaped as in
// every other line meant for a person (ControlEscape.h), so that a name can
// neither add a line to the list nor drive the terminal.
void PrintWrittenFiles(const std::vector<std::string>& paths);

// On standard error, escaped the same way: each source that could not be
// read, with its error, and each one skipped as a copy of another.
void PrintSourceProblems(const Provenance& provenance);

}  // namespace qelm::cli
