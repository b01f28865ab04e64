#pragma once
#include <cstdint>
#include <string>

namespace qelm {

// Display text of a stored date-time value: V / 65536 seconds since
// 1970-01-01 00:00:00 (truncated toward zero, no time-zone adjustment), as
// the date in the C locale's short date format (nl_langinfo(D_FMT)) and,
// unless the moment is midnight, a blank and the time in its time format
// (nl_langinfo(T_FMT)). Years 1 to 9999 of the proleptic Gregorian calendar
// are shown; any other moment, or a failed formatting, gives an empty text.
std::string DateTimeFieldToStr(std::int64_t value);

// A moment of `seconds` since 1970-01-01 00:00:00 and `micros` (0-999999)
// as ISO 8601 "YYYY-MM-DDTHH:MM:SS[.ffffff]" (the fraction left out when
// zero). False, and `out` untouched, outside the years 0001-9999.
bool AppendIsoMoment(std::string& out, std::int64_t seconds, std::int64_t micros);
// The microseconds within its second of a stored date-time (rounded down).
std::int64_t StoredMicroseconds(std::int64_t stored);

}  // namespace qelm
