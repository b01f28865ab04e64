#include "TextWidth.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <limits>

#include "AnsiQt.h"
#include "AnsiText.h"

namespace {

// Characters whose advance within a line does not depend on their
// neighbours: no control characters (a tab would jump to a tab stop), no
// soft hyphen, no combining marks.
bool Plain(char16_t u) {
    if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0xAD) return false;
    const QChar c(u);
    return c.isPrint() && !c.isMark();
}

}  // namespace

TextWidth::TextWidth(const QFont& font, qelm::TextMode mode)
    : metrics_(std::in_place, font), font_(font.toString()), mode_(mode), maxAdvance_(metrics_->maxWidth()) {
    const QFontMetricsF exact(font);
    for (int b = 0; b < 256; ++b) {
        const char16_t u = qelm::AnsiCharToUnicode(static_cast<unsigned char>(b));
        maxAdvance_ = std::max(maxAdvance_, static_cast<int>(std::ceil(exact.horizontalAdvance(QChar(u)))));
        // A byte above 0x7F is part of a longer character in UTF-8.
        if (!Plain(u) || (mode == qelm::TextMode::Unicode && b >= 0x80)) {
            advance64_[b] = -1;
            continue;
        }
        const qreal adv = exact.horizontalAdvance(QChar(u));
        advance64_[b] = static_cast<std::int32_t>(std::lround(adv * 64));
    }
    const auto widest = [&](int from, int to) {
        std::int32_t most = 0;
        for (int b = from; b <= to; ++b) {
            if (advance64_[b] < 0) return std::numeric_limits<std::int32_t>::max() / 2;
            most = std::max(most, advance64_[b]);
        }
        return most;
    };
    maxDigit64_ = widest('0', '9');
    maxAscii64_ = widest(' ', '~');
}

TextWidth TextWidth::ForAnotherThread() const { return TextWidth(*this, true); }

const QFontMetrics& TextWidth::Metrics() const {
    if (!metrics_) {
        QFont font;
        font.fromString(font_);
        // The grid draws and measures without kerning.
        font.setKerning(false);
        metrics_.emplace(font);
    }
    return *metrics_;
}

std::int64_t TextWidth::Sum64(std::string_view ansi) const {
    // Four sums side by side, so that the additions do not wait on each
    // other; an advance of -1 anywhere shows as the sign of the OR of all.
    const auto* p = reinterpret_cast<const unsigned char*>(ansi.data());
    const std::size_t n = ansi.size();
    std::int64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::int32_t any = 0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const std::int32_t a0 = advance64_[p[i]], a1 = advance64_[p[i + 1]], a2 = advance64_[p[i + 2]],
                           a3 = advance64_[p[i + 3]];
        s0 += a0;
        s1 += a1;
        s2 += a2;
        s3 += a3;
        any |= a0 | a1 | a2 | a3;
    }
    for (; i < n; ++i) {
        const std::int32_t a = advance64_[p[i]];
        s0 += a;
        any |= a;
    }
    return any < 0 ? -1 : s0 + s1 + s2 + s3;
}

int TextWidth::Width(std::string_view ansi) const {
    const std::int64_t sum = Sum64(ansi);
    if (sum < 0)
        return Metrics().horizontalAdvance(mode_ == qelm::TextMode::Unicode
                                               ? QString::fromUtf8(ansi.data(), static_cast<qsizetype>(ansi.size()))
                                               : FromAnsi(ansi));
    // Rounded as the font engine rounds its 26.6 fixed-point sums.
    return static_cast<int>((sum + 32) >> 6);
}
