/*
 * Declares the check command: its run function, its usage line, its help text and the exit status
 * that marks a file with anomalies. The Commands table in Commands.cpp puts these together into
 * one entry.
 */
#pragma once
// qelmdump check: the health report of a database file.
#include <string>
#include <string_view>
#include <vector>

namespace qelm::cli {

// Exit status of a file with anomalies (0: sound, 1: an error, 2: a usage error).
inline constexpr int AnomaliesFoundStatus = 3;

// RunCheck itself returns only 0 or AnomaliesFoundStatus. A wrong call leaves it as a thrown
// UsageError, and other failures as exceptions, for the caller to turn into statuses 2 and 1.
int RunCheck(const std::vector<std::string>& args);

// The text that follows "usage: qelmdump ", as Command.usage holds it. The option and the FILE
// positional match what RunCheck passes to Arguments.
inline constexpr std::string_view CheckUsage = "check [--format text|json] FILE";
// Describes RunCheck's output in the order it is written: anomalies as they are found, then the
// counts, then the recoverable records per table. The JSON keys listed here are the ones PutJson
// and RunCheck write, so a change to either needs a change here. The exit statuses must agree with
// AnomaliesFoundStatus.
inline constexpr std::string_view CheckHelp =
    "Checks FILE and lists every anomaly the reader steps around, each with where it is (page\n"
    "index and byte offset in the page, table with its index in the catalog, record number,\n"
    "field), then the count of each kind:\n"
    "  the file        no directory page at all (an empty file, random bytes: not a database\n"
    "                  of this kind; nothing more is checked); bytes after the last whole\n"
    "                  page; pages of an object no directory entry names; directory entries\n"
    "                  that name no table and have no page; a second entry of a name with\n"
    "                  another object (its pages are never read); \"systables\" or \"sysfields\"\n"
    "                  named by the directory but without a page\n"
    "  the catalog     tables whose name the directory lacks (their records are read from the\n"
    "                  pages of object 0); tables that share a number; a catalog whose tables\n"
    "                  have not one field row, or a table without field rows; a type code the\n"
    "                  reader does not know; fields of negative length, or a byte, word, int\n"
    "                  or date-time field whose length is not the bytes it takes; a record\n"
    "                  stride (DataSize + 12) of 0 or less, or one smaller than a record, so\n"
    "                  that records on one page overlap\n"
    "  the records     as the decoder meets them: fields and records cut by the page's end,\n"
    "                  record counts beyond the page, long texts not found or cut, varchar\n"
    "                  lengths beyond their area, varchar texts that are not UTF-8, date-times\n"
    "                  outside the years 0001-9999\n"
    "In the text format, control characters in names and details are written as \\n, \\t,\n"
    "\\xHH (ESC as \\x1B), a backslash as \\\\; the JSON format escapes by JSON's rules.\n"
    "Anomalies are written as they are found, so memory stays small on any file.\n"
    "Then, for each table with any, the deleted records that can be found again (see\n"
    "\"recover\") counted by confidence: high, medium and low; they do not change the status.\n"
    "\n"
    "Formats (UTF-8):\n"
    "  text  one line per anomaly, then the counts (default)\n"
    "  json  one object: {\"pages\": N, \"tables\": N, \"anomalies\": [{\"kind\", \"what\",\n"
    "        \"page\", \"offset\", \"table_index\", \"table\", \"record\", \"field_index\",\n"
    "        \"field\", \"detail\"}, ...], \"counts\": {KIND: N, ...}, \"total\": N, \"sound\": BOOL,\n"
    "        \"recoverable\": [{\"table\", \"high\", \"medium\", \"low\"}, ...]};\n"
    "        the parts of an anomaly that do not apply are left out; counts has every kind.\n"
    "\n"
    "Exit status: 0 when the file is sound, 3 when anomalies were found, 1 on an error.\n"
    "Progress goes to stderr when it is a terminal.\n";

}  // namespace qelm::cli
