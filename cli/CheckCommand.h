#pragma once
// qelmdump check: the health report of a database file.
#include <string>
#include <string_view>
#include <vector>

namespace qelm::cli {

// Exit status of a file with anomalies (0: sound, 1: an error, 2: a usage error).
inline constexpr int AnomaliesFoundStatus = 3;

int RunCheck(const std::vector<std::string>& args);

inline constexpr std::string_view CheckUsage = "check [--format text|json] FILE";
inline constexpr std::string_view CheckHelp =
    "Checks FILE and lists every anomaly the reader steps around, each with where it is (page\n"
    "index and byte offset in the page, table with its index in the catalog, record number,\n"
    "field), then the count of each kind:\n"
    "  the file        bytes after the last whole page; pages of an object no directory entry\n"
    "                  names; directory entries that name no table and have no page\n"
    "  the catalog     tables whose name the directory lacks (their records are read from the\n"
    "                  pages of object 0); tables that share a number; fields of negative\n"
    "                  length, or a byte, word, int or date-time field whose length is not the\n"
    "                  bytes it takes; a record stride (DataSize + 12) of 0 or less, or one\n"
    "                  smaller than a record, so that records on one page overlap\n"
    "  the records     as the decoder meets them: fields and records cut by the page's end,\n"
    "                  record counts beyond the page, long texts not found or cut, varchar\n"
    "                  lengths beyond their area, date-times outside the years 0001-9999\n"
    "Anomalies are written as they are found, so memory stays small on any file.\n"
    "\n"
    "Formats (UTF-8):\n"
    "  text  one line per anomaly, then the counts (default)\n"
    "  json  one object: {\"pages\": N, \"tables\": N, \"anomalies\": [{\"kind\", \"what\",\n"
    "        \"page\", \"offset\", \"table_index\", \"table\", \"record\", \"field_index\",\n"
    "        \"field\", \"detail\"}, ...], \"counts\": {KIND: N, ...}, \"total\": N, \"sound\": BOOL};\n"
    "        the parts of an anomaly that do not apply are left out; counts has every kind.\n"
    "\n"
    "Exit status: 0 when the file is sound, 3 when anomalies were found, 1 on an error.\n"
    "Progress goes to stderr when it is a terminal.\n";

}  // namespace qelm::cli
