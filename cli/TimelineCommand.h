/*
 * Declares the timeline command's entry point, with its usage line and the help that defines the
 * output columns, zone handling, sorting and exit status.
 */
#pragma once
// qelmdump timeline: the date-times of every record of one or more databases
// as one sorted timeline for the timeline tools.
#include <string>
#include <string_view>
#include <vector>

namespace qelm::cli {

// Writes the sorted timeline of every source to OUT and returns 0, or 3 when a source could not be
// read. Bad options throw UsageError.
int RunTimeline(const std::vector<std::string>& args);

// Only --format, --tz and --sort-memory are parsed by the command itself; the other options,
// FILE... and OUT come from the shared source arguments.
inline constexpr std::string_view TimelineUsage =
    "timeline [--format csv|jsonl] [--tz ZONE] [--recovered] [--overwrite] [--case ID] [--examiner NAME] [--note TEXT] "
    "[--recursive] [--jobs N] [--sort-memory MB] FILE... OUT";
// The 1700-9999 range, the 64 MB default, the csv default and exit status 3 stated here must match
// RunTimeline. RunTimeline also prints the counts of left-out date-times, per table, that this
// text mentions.
inline constexpr std::string_view TimelineHelp =
    "Writes OUT, one event per non-empty date-time field of every record of every table of\n"
    "every FILE, sorted by time, in the fields the timeline tools read:\n"
    "  datetime        ISO 8601 with the offset of ZONE at that moment\n"
    "  timestamp       microseconds since 1970-01-01, UTC\n"
    "  timestamp_desc  the field named for people (s_startdatetime \"Start Time\",\n"
    "                  s_expirydatetime \"Expiration Time\", s_alarmdatetime \"Alarm Time\"),\n"
    "                  other fields by their name\n"
    "  message         the table's name and the record's texts: \"calendar: Встреча — Москва\"\n"
    "then table, field, record, record_offset (the record's byte offset in its FILE),\n"
    "record_origin (live; recovered for a deleted record found again, with --recovered),\n"
    "source (the first 12 hex digits of the source's SHA-256) and source_sha256.\n"
    "\n"
    "--format csv (default): RFC 4180, a header row, CRLF line ends; jsonl: one JSON object\n"
    "per event per line.\n"
    "--tz ZONE: the zone the phone's clock kept (it stores wall-clock times without one):\n"
    "a name of the system's zone database (Europe/Moscow: daylight saving included; an hour\n"
    "that occurs twice is read as its first, an hour skipped as after the change) or an\n"
    "offset (+03:00). Without it UTC is assumed and a last column tz_assumed says so.\n"
    "Date-times outside the years 1700-9999 are left out and counted in the report.\n"
    "\n"
    "FILE may be a folder, searched for files named qelm_data.00 (its subfolders too with\n"
    "--recursive); --jobs N reads N sources at once. A source that cannot be read is\n"
    "reported and the rest are done; the exit status is then 3. Events are sorted in at\n"
    "most --sort-memory MB of memory (default 64); beyond it they are sorted in runs on the\n"
    "disk beside OUT and merged. OUT is written whole or not at all, refused when it exists\n"
    "unless --overwrite is given, with OUT.manifest.json beside it (see export --help).\n";

}  // namespace qelm::cli
