// Temporary: the typed record view's functions until the decoder's own
// implementation reaches this branch (then this file goes). Only the date
// text and the anomaly names are real; decoding is refused.
#include <cstdio>
#include <stdexcept>

#include "TypedRecord.h"

namespace qelm {

std::string_view AnomalyName(AnomalyKind kind) {
    switch (kind) {
        case AnomalyKind::FieldCut: return "field cut";
        case AnomalyKind::RecordCut: return "record cut";
        case AnomalyKind::LongTextNotFound: return "long text not found";
        case AnomalyKind::LongTextCut: return "long text cut";
        case AnomalyKind::VarTextTooLong: return "var text too long";
        case AnomalyKind::DateOutOfRange: return "date out of range";
        case AnomalyKind::NegativeLength: return "negative length";
    }
    return "?";
}

void DecodeTypedRecords(const Database&, const Table&, const TypedRecordSink&, const AnomalySink&) {
    throw std::logic_error("the typed record decoder is not in this build yet");
}

bool AppendIsoDateTime(std::string& out, std::int64_t stored) {
    // floor division: the fraction is the low 16 bits, whatever the sign
    const std::int64_t seconds = stored >> 16;
    const std::int64_t micros = ((stored & 0xFFFF) * 1000000) >> 16;
    std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    std::int64_t rest = seconds - days * 86400;
    // civil from days (Howard Hinnant)
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    if (y < 1 || y > 9999) return false;
    char buf[40];
    int n = std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", (long long)y, (long long)m,
                          (long long)d, (long long)(rest / 3600), (long long)(rest / 60 % 60), (long long)(rest % 60));
    if (micros) n += std::snprintf(buf + n, sizeof buf - std::size_t(n), ".%06lld", (long long)micros);
    out.append(buf, std::size_t(n));
    return true;
}

}  // namespace qelm
