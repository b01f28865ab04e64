/*
 * Declares the recover command's entry point, with its usage line and the help text that describes
 * the recovery methods, the confidence levels and the output formats.
 */
#pragma once
// qelmdump recover: the deleted records found again, table by table.
#include <string>
#include <string_view>
#include <vector>

namespace qelm::cli {

// Parses --tables, --format and FILE, writes the recovered records to standard output and returns
// 0. An unknown format throws UsageError before anything is read.
int RunRecover(const std::vector<std::string>& args);

// The one-line usage; --tables may be given more than once.
inline constexpr std::string_view RecoverUsage = "recover [--tables all|user|NAME...] [--format text|csv|json] FILE";
// These promises must match RunRecover: text as the default, CSV columns in this order with CRLF
// line ends, JSON keys as listed, and NULL as JSON null but as an empty value elsewhere. In text,
// each record writes one heading line and then one line per field, the trailer included.
inline constexpr std::string_view RecoverHelp =
    "Lists the deleted records of FILE found again, table by table, in file order: slots past a\n"
    "record page's count that still hold records (method \"slack\"), every slot of a record page\n"
    "whose count is 0 (\"emptied page\"), and every slot of a record page whose object no\n"
    "directory entry names, offered to the table whose layout fits it best (\"dropped page\").\n"
    "Slots of zeros, and byte-for-byte copies of a live record (the stale copy left when the\n"
    "records after a deleted one move down), are not records and are left out.\n"
    "Each record is decoded by the same rules as the live ones and checked against what the\n"
    "table's live records look like: every field decodes without damage, texts hold no control\n"
    "or impossible characters, date-times and numbers lie within the live records' range, the\n"
    "12-byte trailer looks like theirs, no run of zeros longer than theirs. Its confidence:\n"
    "high (every check passed), medium (one small doubt, or too few live records to compare\n"
    "with), low (damage, or several doubts: a half-overwritten record). The reasons say which.\n"
    "Its locator is the byte offset of its first byte in FILE, with the page's index.\n"
    "\n"
    "--tables as for export. Formats (UTF-8):\n"
    "  text  per table a heading with the counts, then per record a line with its number,\n"
    "        offset, page, method, confidence and reasons, and a line per field (default)\n"
    "  csv   one row per field of each record: table, recovered, offset, page, method,\n"
    "        confidence, reasons, field, value (RFC 4180, CRLF)\n"
    "  json  {\"tables\": [{\"table\", \"recovered\": [{\"number\", \"offset\", \"page\", \"method\",\n"
    "        \"confidence\", \"reasons\", \"values\": {FIELD: VALUE}}]}]}\n"
    "Values are written as the export writes them: numbers, UTF-8 texts, ISO 8601 date-times,\n"
    "bytes in hexadecimal; NULL as an empty value (null in JSON).\n";

}  // namespace qelm::cli
