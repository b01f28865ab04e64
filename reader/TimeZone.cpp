/*
 * Holds a zone as either a fixed offset in seconds or a flag for the process's zone, which
 * localtime_r reads. Parsing turns offset texts into fixed zones, and zone names are checked
 * against files in the zone directory. OffsetAt and ToUtc convert between instants and wall-clock
 * times, and AppendOffset writes an offset back as text.
 */
#include "TimeZone.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace qelm {

TimeZone TimeZone::Fixed(int offsetSeconds) {
    TimeZone z;
    z.fixed_ = offsetSeconds;
    return z;
}

TimeZone TimeZone::Process() {
    TimeZone z;
    z.process_ = true;
    return z;
}

std::optional<TimeZone> TimeZone::ParseOffset(std::string_view text) {
    if (text == "UTC" || text == "Z" || text == "utc") return Fixed(0);
    // [+-]HH:MM or [+-]HHMM, up to 14 hours either way.
    if (text.size() != 6 && text.size() != 5) return std::nullopt;
    if (text[0] != '+' && text[0] != '-') return std::nullopt;
    const std::string_view hh = text.substr(1, 2);
    const std::string_view mm = text.size() == 6 ? text.substr(4, 2) : text.substr(3, 2);
    if (text.size() == 6 && text[3] != ':') return std::nullopt;
    for (char c : std::string(hh) + std::string(mm))
        if (c < '0' || c > '9') return std::nullopt;
    const int hours = (hh[0] - '0') * 10 + (hh[1] - '0');
    const int minutes = (mm[0] - '0') * 10 + (mm[1] - '0');
    // "+14:00" passes and "+14:30" fails; the bound is the same on both sides.
    if (hours > 14 || minutes > 59 || (hours == 14 && minutes > 0)) return std::nullopt;
    const int offset = hours * 3600 + minutes * 60;
    return Fixed(text[0] == '-' ? -offset : offset);
}

bool TimeZone::KnownZoneName(std::string_view name) {
    // A leading slash or ".." could take the path outside the zone directory.
    if (name.empty() || name.front() == '/' || name.find("..") != std::string_view::npos) return false;
    const char* dir = std::getenv("TZDIR");
    // An empty TZDIR counts as unset.
    const std::string path = std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + std::string(name);
    struct stat st {};
    // Only a regular file counts, so a directory such as a region name fails.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int TimeZone::OffsetAt(std::int64_t utc) const {
    if (!process_) return fixed_;
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm tm{};
    // On failure the offset is taken as 0, that is, UTC.
    if (!::localtime_r(&t, &tm)) return 0;
    return static_cast<int>(tm.tm_gmtoff);
}

std::int64_t TimeZone::ToUtc(std::int64_t wall) const {
    // A +03:00 wall time of 12:00 is 09:00 UTC.
    if (!process_) return wall - fixed_;
    // The offsets a day either side; zones change at most once in a day.
    constexpr std::int64_t Day = 86400;
    // On a day the clocks go from +2 to +3, first = wall - 3h and second = wall - 2h; the larger
    // offset gives the earlier instant, so in a repeated hour that earlier one is tried first and
    // wins.
    const int before = OffsetAt(wall - Day), after = OffsetAt(wall + Day);
    const std::int64_t first = wall - std::max(before, after), second = wall - std::min(before, after);
    if (first + OffsetAt(first) == wall) return first;
    if (second + OffsetAt(second) == wall) return second;
    // In a skipped hour neither candidate round-trips, so the offset from before the change is
    // used.
    return wall - before;
}

// -19800 writes "-05:30"; 9017 writes "+02:30:17".
void AppendOffset(std::string& out, int offset) {
    out += offset < 0 ? '-' : '+';
    const int a = offset < 0 ? -offset : offset;
    const auto two = [&](int v) {
        out += static_cast<char>('0' + v / 10);
        out += static_cast<char>('0' + v % 10);
    };
    two(a / 3600);
    out += ':';
    two(a / 60 % 60);
    if (a % 60) {
        out += ':';
        two(a % 60);
    }
}

}  // namespace qelm
