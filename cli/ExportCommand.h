#pragma once
// qelmdump export: every table (or the tables chosen) of a database into an
// SQLite database, an xlsx workbook, or a folder of csv or json files.
#include <string>
#include <string_view>
#include <vector>

namespace qelm {
struct Provenance;
}

namespace qelm::cli {

int RunExport(const std::vector<std::string>& args);

// The shared parts of the commands that take many sources: --jobs N (0 when
// not given), and who ran what for the manifest.
unsigned ParseJobs(const std::string& text);
struct Provenance CommandProvenance(std::string_view command, const std::vector<std::string>& args);

inline constexpr std::string_view ExportUsage =
    "export [--format sqlite|xlsx|csv|json|jsonl] [--tables all|user|NAME...] [--overwrite] [--report FILE] [--bom] "
    "[--delimiter C] [--case ID] [--examiner NAME] [--note TEXT] [--recursive] [--jobs N] FILE... OUT";
inline constexpr std::string_view ExportHelp =
    "Exports the tables of FILE, every record of each, with typed values: numbers as numbers,\n"
    "texts in full Unicode (UTF-8), date-times as ISO 8601 moments to the microsecond\n"
    "(YYYY-MM-DDTHH:MM:SS[.ffffff], no time zone), raw fields and the record trailer as bytes.\n"
    "Every table gets a column per field (a repeated field name takes a suffix _2, _3, ...),\n"
    "then \"unk_data\" (the 12-byte trailer) and \"record\" (the record's number in the grid).\n"
    "\n"
    "Formats:\n"
    "  sqlite  (default) OUT is one SQLite database: a table per table, INTEGER, TEXT or BLOB\n"
    "          columns; qelm_tables and qelm_fields describe the tables and their fields.\n"
    "  xlsx    OUT is one workbook: a worksheet per table, a header row of column names;\n"
    "          date-times are Excel dates. A table longer than a worksheet's 1,048,576 rows\n"
    "          continues on \"NAME (2)\"; a text over 32,767 characters is cut and counted.\n"
    "  csv     OUT is a folder, made when missing, with a file NAME.csv per table: RFC 4180,\n"
    "          UTF-8, CRLF line ends, a header row; NULL is an empty field, an empty text \"\",\n"
    "          bytes hexadecimal. --bom starts each file with the byte-order mark that\n"
    "          spreadsheet programs need to read UTF-8; --delimiter C uses C (one ASCII\n"
    "          character; \"tab\" for TAB) instead of the comma.\n"
    "  json    OUT is a folder with a file NAME.json per table: {\"table\": NAME, \"fields\":\n"
    "          [{\"name\", \"type\", \"length\"}, ...], \"records\": [{COLUMN: VALUE, ...}, ...]},\n"
    "          NULL as null, bytes as hexadecimal strings.\n"
    "  jsonl   OUT is a folder with a file NAME.jsonl per table: one JSON object per record per\n"
    "          line ({COLUMN: VALUE, ...} as in json's records), LF line ends.\n"
    "File names are made from table names: characters no file system takes become \"_\", and\n"
    "names that would meet (also regardless of case) take \" (2)\", ...\n"
    "\n"
    "--tables all (default) takes every table, user those whose names do not begin with\n"
    "\"sys\"; otherwise each --tables NAME names one table (exactly, case included).\n"
    "Every file is written under a temporary name beside it and renamed when whole. OUT (and\n"
    "any file in the OUT folder) that exists is refused unless --overwrite is given; the\n"
    "database file itself is always refused. A failed export leaves nothing behind.\n"
    "\n"
    "Damaged data is exported as the decoder reads it and reported, never a reason to stop.\n"
    "The report goes to stderr at the end: per table the records decoded, the rows written\n"
    "and the warnings by kind; --report FILE also writes it as JSON, each warning listed\n"
    "(up to 1000 per table) with its record, field, page and offset. The files written are\n"
    "printed on stdout, one per line. Progress goes to stderr when it is a terminal.\n"
    "\n"
    "Every export writes a manifest: OUT.manifest.json beside a file, manifest.json inside a\n"
    "folder. It names the tool and its version, the command line, the start and end (UTC),\n"
    "the machine, --case, --examiner and --note when given, each source (path as given,\n"
    "size, modification time, SHA-256 of the bytes read), per source and table the records\n"
    "and rows and warnings, and every file written with its size and SHA-256. The sqlite\n"
    "format also holds it in its tables qelm_provenance (key, value) and qelm_sources.\n"
    "\n"
    "Many sources: several FILEs, or a folder (searched for files named qelm_data.00, its\n"
    "subfolders too with --recursive). Each source gets a short id, the first 12 hex digits\n"
    "of its SHA-256. sqlite writes one database: tables of the same name are one table with\n"
    "the union of their columns and a column \"source\", and qelm_sources lists the sources.\n"
    "csv, json and jsonl write OUT/table=NAME/source=ID/part.EXT (the layout engines that\n"
    "read folders of files take as it is); xlsx takes one source. --jobs N reads N sources\n"
    "at once (default: one per processor). A source that cannot be read is reported on\n"
    "stderr and in the manifest, the others are exported, and the exit status is 3; the\n"
    "same bytes given twice are exported once. The output is built beside OUT and put into\n"
    "place whole (with --overwrite, in exchange for the folder or file there).\n";

}  // namespace qelm::cli
