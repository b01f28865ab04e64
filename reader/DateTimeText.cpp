/*
 * Turns stored date-time values into text. A stored value holds whole seconds since 1970-01-01
 * above its low 16 bits, and 1/65536 seconds in those bits. AppendIsoMoment writes ISO form.
 * DateTimeFieldToStr fills a std::tm through the civil-date helpers, formats it with the locale's
 * date and time formats, and converts the strftime output from UTF-8 to Windows-1251. Both accept
 * only years 1 to 9999.
 */
#include "DateTimeText.h"

#include <langinfo.h>

#include <ctime>

#include "AnsiText.h"
#include "TypedRecord.h"

namespace qelm {

namespace {

// Days since 1970-01-01 to a proleptic Gregorian civil date.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    // Moves the epoch to 0000-03-01, so that a leap day ends its year. Traced for z = 0: era 4,
    // doe 135080, yoe 369, doy 306, mp 10, giving day 1, month 1, and y raised from 1969 to 1970.
    z += 719468;
    // Rounds the era down for negative days too; plain division would truncate toward zero.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

// Days from 1970-01-01 to a proleptic Gregorian civil date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count toward the previous year, matching the March-based years above.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool Format(std::string& out, const char* format, const std::tm& tm) {
    char buf[256];
    const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    // strftime returns 0 both for a result too long for the buffer and for empty output. With a
    // non-empty format either case is a failure.
    if (n == 0 && format[0] != '\0') return false;
    out += Utf8ToAnsiLossy(std::string_view(buf, n));
    return true;
}

// Appends `value` (0 <= value < 10^digits) with leading zeros.
void AppendDigits(std::string& out, std::int64_t value, int digits) {
    char buf[8];
    for (int k = digits - 1; k >= 0; --k) {
        buf[k] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buf, static_cast<std::size_t>(digits));
}

// A moment in whole seconds since 1970-01-01 00:00:00 as its civil date and
// the second of its day.
struct CivilMoment {
    std::int64_t days;  // since 1970-01-01
    std::int64_t year;
    unsigned month, day;
    std::int64_t secondOfDay;
};

CivilMoment MomentOf(std::int64_t seconds) {
    constexpr std::int64_t SecondsPerDay = 86400;
    // Division truncates toward zero, so -1 second first gives day 0 and second -1. It is
    // corrected to day -1 and second 86399, which is 1969-12-31 23:59:59.
    CivilMoment m{seconds / SecondsPerDay, 0, 0, 0, seconds % SecondsPerDay};
    if (m.secondOfDay < 0) {
        m.secondOfDay += SecondsPerDay;
        --m.days;
    }
    CivilFromDays(m.days, m.year, m.month, m.day);
    return m;
}

}  // namespace

// For stored = -32768 (half a second before the epoch), the shift gives -1 and the low bits
// 0x8000, so the result is 1969-12-31T23:59:59.500000.
bool AppendIsoDateTime(std::string& out, std::int64_t stored) {
    // The whole seconds rounded down (an arithmetic shift), so that the
    // fraction is the low 16 bits for negative values too.
    return AppendIsoMoment(out, stored >> 16, StoredMicroseconds(stored));
}

std::int64_t StoredMicroseconds(std::int64_t stored) {
    // 0x8000 gives 32768 * 1000000 / 65536 = 500000; the product fits easily in 64 bits.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(stored) & 0xFFFF) * 1000000 / 65536);
}

bool AppendIsoMoment(std::string& out, std::int64_t seconds, std::int64_t micros) {
    const auto [days, year, month, day, secondOfDay] = MomentOf(seconds);
    // A year outside this range would not fit four digits. Nothing is appended before this check,
    // so false leaves `out` unchanged.
    if (year < 1 || year > 9999) return false;
    AppendDigits(out, year, 4);
    out.push_back('-');
    AppendDigits(out, month, 2);
    out.push_back('-');
    AppendDigits(out, day, 2);
    out.push_back('T');
    AppendDigits(out, secondOfDay / 3600, 2);
    out.push_back(':');
    AppendDigits(out, secondOfDay / 60 % 60, 2);
    out.push_back(':');
    AppendDigits(out, secondOfDay % 60, 2);
    // A whole second has no fraction; any other fraction always takes six digits.
    if (micros != 0) {
        out.push_back('.');
        AppendDigits(out, micros, 6);
    }
    return true;
}

std::string DateTimeFieldToStr(std::int64_t value) {
    // Unlike AppendIsoDateTime, half a second before the epoch rounds to 1970-01-01 00:00:00.
    const auto [days, year, month, day, secondOfDay] = MomentOf(value / 65536);  // truncates toward zero
    if (year < 1 || year > 9999) return {};

    std::tm tm{};
    tm.tm_year = static_cast<int>(year - 1900);
    tm.tm_mon = static_cast<int>(month - 1);
    tm.tm_mday = static_cast<int>(day);
    tm.tm_hour = static_cast<int>(secondOfDay / 3600);
    tm.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    tm.tm_sec = static_cast<int>(secondOfDay % 60);
    // days % 7 may be negative. Adding 11 keeps the sum positive: day 0 gives 4 and day -1 gives
    // 3.
    tm.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    tm.tm_yday = static_cast<int>(days - DaysFromCivil(year, 1, 1));

    std::string out;
    if (!Format(out, nl_langinfo(D_FMT), tm)) return {};
    // At exactly midnight only the date is shown.
    if (secondOfDay != 0) {
        out.push_back(' ');
        if (!Format(out, nl_langinfo(T_FMT), tm)) return {};
    }
    return out;
}

}  // namespace qelm
