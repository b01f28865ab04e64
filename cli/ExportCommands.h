/*
 * Declares the raw and xls commands, with their usage lines and help texts as compile-time
 * strings. Both commands take FILE TABLE OUT.
 */
#pragma once
// qelmdump's export commands: a table's raw pages into a file, a table's
// grid into Excel workbooks.
#include <string>
#include <string_view>
#include <vector>

namespace qelm::cli {

// Copies TABLE's pages into OUT and returns 0. Failures leave by exception.
int RunRaw(const std::vector<std::string>& args);
// Returns 0 even when cells were cut. Their count is reported on stderr instead.
int RunXls(const std::vector<std::string>& args);

// main prints this after "qelmdump " in the usage list and in a command's --help.
inline constexpr std::string_view RawUsage = "raw FILE TABLE OUT";
inline constexpr std::string_view RawHelp =
    "Writes every page of TABLE, unchanged and in file order, into OUT: a plain sequence of\n"
    "8192-byte pages, each keeping its own header, so OUT is 8192 bytes times the number of\n"
    "pages (empty when the table has none). The pages are appended one by one to a temporary\n"
    "file beside OUT, which replaces OUT once every page is in: a run that fails or is\n"
    "interrupted leaves OUT as it was. OUT may not be the database file itself (through any\n"
    "path or link), a FIFO or a device.\n"
    "TABLE is matched exactly, case included, among the catalog's tables as `show` does; an\n"
    "unknown table is an error. The pages are those of the table's object number in the\n"
    "directory (object 0 when the directory does not list the name).\n"
    "Progress goes to stderr when it is a terminal. A write that stores less than a page\n"
    "(a full disk) is an error naming the file and the reason.\n";

inline constexpr std::string_view XlsUsage = "xls FILE TABLE OUT";
// Shown after the usage line when --help or -h comes before any "--".
inline constexpr std::string_view XlsHelp =
    "Exports the grid of TABLE (as `show` prints it) into Excel 97-2003 workbooks, every cell a\n"
    "text cell in the text format \"@\". Worksheets are named TABLE followed by their number and\n"
    "take 256 columns each; a workbook takes 65536 rows, and with more rows workbook i is saved\n"
    "under OUT with i put into the file's own name, before its first \".\" (users1.xls,\n"
    "users2.xls) or at its end. Prints the name of each workbook written, one per line.\n"
    "A cell longer than 32767 characters is cut to 32767; a note on stderr says how many were.\n"
    "Each workbook is written as soon as its rows are in, under a temporary name beside its\n"
    "file, and put in place when saved; OUT may not be the database file itself, a FIFO or a\n"
    "device.\n"
    "TABLE is matched exactly, case included; an unknown table is an error.\n"
    "Progress goes to stderr when it is a terminal.\n";

}  // namespace qelm::cli
