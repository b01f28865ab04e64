/*
 * Implements the tables, show and pages commands, and the table that Commands() returns. The other
 * commands come in through their own headers. Each run function parses with Arguments, reads the
 * file, writes to StandardOutput and returns 0; a failure leaves as an exception.
 */
#include <cstdio>
#include <string>
#include <unordered_map>

#include "AnsiText.h"
#include "Arguments.h"
#include "CheckCommand.h"
#include "Command.h"
#include "ControlEscape.h"
#include "Database.h"
#include "ExportCommand.h"
#include "ExportCommands.h"
#include "TimelineCommand.h"
#include "GridFormat.h"
#include "Output.h"
#include "RecoverCommand.h"
#include "TableGrid.h"

namespace qelm::cli {

namespace {

// Lines are collected during OpenDatabase's callback and only written after the directory check,
// so a file that is not a database prints only the error.
int RunTables(const std::vector<std::string>& args) {
    std::string file;
    Arguments().Positional("FILE", file).Parse(args);
    Database db;
    std::string out;
    OpenDatabase(db, file, [&](const std::string& name, bool isSystem) {
        AppendControlsEscaped(out, AnsiToUtf8(name));
        out += isSystem ? "\tsystem\n" : "\tuser\n";
    });
    // An empty listing would read as an empty database.
    if (!HasDirectory(db.Pages)) throw std::runtime_error(NotADatabaseMessage(file));
    StandardOutput().Put(out);
    return 0;
}

int RunShow(const std::vector<std::string>& args) {
    std::string formatName = "csv", file, tableName;
    Arguments().Option("--format", formatName).Positional("FILE", file).Positional("TABLE", tableName).Parse(args);
    // An unknown name gives an empty result, which is reported as a usage error.
    const auto format = ParseGridFormat(formatName);
    if (!format) throw UsageError("unknown format \"" + formatName + "\"");
    Database db;
    OpenDatabase(db, file);
    const Table& table = RequireTable(db, tableName);
    // Rows go out as they are decoded: no grid of the whole table is built.
    GridWriter writer(StandardOutput(), *format, table.Name(), table.Fields.size() + 2);
    ForEachTableGridRow(db, table, [&](std::string_view first, std::span<const std::string> rest) { writer.Row(first, rest); });
    writer.Finish();
    return 0;
}

// Reads pages and the directory map without OpenDatabase and makes no directory check, so any
// file's pages are listed.
int RunPages(const std::vector<std::string>& args) {
    std::string file;
    Arguments().Positional("FILE", file).Parse(args);
    Database db;
    LoadPages(db.Pages, file);
    BuildTableMap(db);
    std::unordered_map<std::int32_t, const std::string*> nameOf;  // the directory's first name per object
    // try_emplace keeps the first name when the directory names an object more than once.
    for (const TableMapRec& rec : db.TableMap) nameOf.try_emplace(rec.ObjectId, &rec.Name);
    Output& out = StandardOutput();
    for (std::size_t i = 0; i < db.Pages.size(); ++i) {
        const PageRec& p = db.Pages[i];
        const auto name = nameOf.find(p.ObjectId);
        // Seven TAB-separated fields. The name is empty for an object the directory does not name.
        out.Put(std::to_string(i) + '\t' + std::to_string(p.Offset) + '\t' + std::to_string(p.PageAddress()) + '\t' +
                std::to_string(p.ObjectId) + '\t' + std::to_string(p.PageKind()) + '\t' +
                std::to_string(p.RecordCount()) + '\t' + (name != nameOf.end() ? AnsiToUtf8(*name->second) : "") + '\n');
    }
    return 0;
}

// Each entry holds a command word, its usage, its help and its run function. tables, show and
// pages are defined above; the rest come from their headers.
const Command CommandTable[] = {
    {"tables", "tables FILE",
     "Lists the tables of the catalog in catalog order, one per line: the name, a TAB, then\n"
     "\"system\" (the name begins with \"sys\") or \"user\". Control characters in a name are\n"
     "written as \\n, \\t, \\xHH (ESC as \\x1B) and a backslash as \\\\, so that every line is one\n"
     "table. A file without a directory page (an empty file, random bytes) is not a database\n"
     "of this kind: an error, exit status 1.\n",
     RunTables},
    {"show", "show [--format csv|tsv|json] FILE TABLE",
     "Prints the grid of TABLE as the viewer shows it: rows 0 to 2 give each field's name, type\n"
     "and length, then one row per record numbered from 1, the record trailer last (\"Unk Data\").\n"
     "TABLE is matched exactly, case included; the first such table in catalog order is shown.\n"
     "\n"
     "Formats (all UTF-8):\n"
     "  csv   RFC 4180 (default): comma-separated, CRLF line ends; a field holding a comma,\n"
     "        a quote, CR or LF is quoted and its quotes doubled.\n"
     "  tsv   TAB-separated, LF line ends; TAB, LF, CR and backslash are written as\n"
     "        \\t, \\n, \\r and \\\\.\n"
     "  json  one object: {\"table\": NAME, \"columns\": COUNT, \"rows\": [[CELL, ...], ...]},\n"
     "        every cell a string, rows in grid order from row 0.\n",
     RunShow},
    {"pages", "pages FILE",
     "Lists every page, one per line, TAB-separated: index, file offset, page address,\n"
     "object number, page kind, record count, and the directory's name for the object\n"
     "(empty when the directory has none).\n",
     RunPages},
    {"raw", RawUsage, RawHelp, RunRaw},
    {"xls", XlsUsage, XlsHelp, RunXls},
    {"check", CheckUsage, CheckHelp, RunCheck},
    {"export", ExportUsage(), ExportHelp(), RunExport},
    {"timeline", TimelineUsage, TimelineHelp, RunTimeline},
    {"recover", RecoverUsage, RecoverHelp, RunRecover},
};

}  // namespace

// A span over the static array, valid for the whole run.
std::span<const Command> Commands() { return CommandTable; }

}  // namespace qelm::cli
