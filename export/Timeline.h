#pragma once
// The timeline: one event per non-empty date-time field of every record of
// every table of every source, sorted by time, in the fields the standard
// timeline tools read: datetime (ISO 8601 with the zone's offset at that
// moment), timestamp (microseconds since 1970 UTC), timestamp_desc (the
// field named for people), message ("TABLE: text — text"), then table,
// field, record, record_offset, record_origin (live, or recovered for a
// deleted record found again), source (the short id) and
// source_sha256; tz_assumed (true) when no zone was named and UTC was
// assumed. Date-times outside the years 1700-9999 are left out and counted
// in the report. Written as CSV (RFC 4180, a header row) or JSON Lines, one
// file, whole or not at all, with its manifest beside it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "AtomicFile.h"
#include "Manifest.h"
#include "TimeZone.h"

namespace qelm {

enum class TimelineFormat { Csv, Jsonl };

struct TimelineOptions {
    TimelineFormat Format = TimelineFormat::Csv;
    TimeZone Zone;             // UTC unless named
    bool ZoneAssumed = true;   // no zone named: the tz_assumed column
    bool Overwrite = false;
    bool Recovered = false;    // also the deleted records found again (record_origin "recovered")
    unsigned Jobs = 0;         // sources read at once; 0: one per processor
    // Bytes of events held in memory before they are sorted into a run on
    // the disk and merged at the end.
    std::size_t SortBudget = std::size_t{64} << 20;
    std::function<bool(std::size_t done, std::size_t total)> Progress;  // sources; false cancels
};

struct TimelineSummary {
    std::vector<std::string> Files;  // the timeline, then its manifest
    std::uint64_t Events = 0;
    std::uint64_t OutOfRange = 0;    // date-times left out (outside 1700-9999)
    std::size_t Runs = 0;            // runs sorted on the disk (0: sorted in memory)
    std::size_t Failed = 0;          // sources that could not be read
};

// What people call a date-time field: "Start Time" for s_startdatetime, ...;
// other fields by their name.
std::string_view TimestampDescription(std::string_view field);

// The warning kind for a date-time left out of the timeline.
inline constexpr std::string_view OutOfTimelineWarning = "date-time outside 1700-9999";

// Writes the timeline of `paths` to `out`; `provenance.Sources` is filled.
TimelineSummary WriteTimeline(const std::vector<std::string>& paths, const std::string& out,
                              const TimelineOptions& options, Provenance& provenance);

}  // namespace qelm
