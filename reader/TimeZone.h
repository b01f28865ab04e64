#pragma once
// Which time zone a phone's wall-clock date-times were written in. The
// database stores moments without a zone; a timeline needs each as an
// instant, so the examiner says which zone the phone used: a fixed offset
// (+03:00) or a zone of the system's zone database (Europe/Moscow), daylight
// saving included, read through the C library.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qelm {

class TimeZone {
public:
    // UTC, the zone assumed when none is named.
    TimeZone() = default;
    static TimeZone Fixed(int offsetSeconds);
    // The process's own zone (the TZ variable, read by the C library's
    // tzset). Only the program's main thread sets TZ, before any thread
    // reads a zone; localtime_r reads it on every thread.
    static TimeZone Process();

    // "+03:00", "-05:30", "UTC", "Z": a fixed zone; anything else is no
    // offset (nullopt).
    static std::optional<TimeZone> ParseOffset(std::string_view text);
    // Whether `name` names a zone of the system's zone database (under
    // $TZDIR or /usr/share/zoneinfo); "../" never does.
    static bool KnownZoneName(std::string_view name);

    // Seconds east of UTC at the instant `utc` (seconds since 1970 UTC).
    int OffsetAt(std::int64_t utc) const;
    // The instant a wall-clock time of this zone names. A time that occurs
    // twice (the hour repeated when the clocks go back) is the first of the
    // two; a time that never occurs (the hour skipped when they go forward)
    // is read with the offset before the change, as the C library's mktime
    // does, so that it lands after the change.
    std::int64_t ToUtc(std::int64_t wall) const;

private:
    bool process_ = false;
    int fixed_ = 0;
};

// An offset as ISO 8601 writes it: "+03:00", "-05:30" ("+02:30:17" for the
// local mean times before standard time, which have seconds).
void AppendOffset(std::string& out, int offsetSeconds);

}  // namespace qelm
