#pragma once
// Widths of Windows-1251 cell texts in the grid's font, in pixels, exactly as
// QFontMetrics::horizontalAdvance gives them. The grid draws without kerning,
// so for plain letters, digits and punctuation a text's advance is the sum of
// its characters' advances (kept in 1/64 pixel, as the font engine adds them,
// and rounded once at the end). Texts with anything else (control
// characters, the soft hyphen, characters the code page lacks) are measured
// by the font metrics themselves.
//
// In Unicode mode (TextMode.h) the texts are UTF-8: ASCII is summed as
// above, a text with any other character is measured by the font metrics.
// The bound of a text's length times MaxAdvance is taken over its bytes:
// a character beyond ASCII takes two to four bytes, and no wider than that
// many of the widest characters of the code page in the scripts the files
// hold (a CJK ideograph, one em, takes three); a rare wider sign (an Arabic
// ligature) may be passed by and shows cut, whole in its tooltip.
#include <QFont>
#include <QFontMetrics>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "TextMode.h"

class TextWidth {
public:
    explicit TextWidth(const QFont& font, qelm::TextMode mode = qelm::TextMode::Ansi);

    // The same measure for another thread: the advances are copied as
    // values, and the texts that need the font's own metrics are measured
    // with a font of that thread's own, made on the first such text (so a
    // thread that meets none never loads a font).
    TextWidth ForAnotherThread() const;

    int Width(std::string_view ansi) const;
    qelm::TextMode Mode() const { return mode_; }
    // The sum of a text's advances in 1/64 pixel (its width is that + 32,
    // divided by 64, rounded down), or -1 when the text needs the font's
    // own metrics; and the advance of one byte, -1 likewise.
    std::int64_t Sum64(std::string_view ansi) const;
    std::int32_t Advance64(unsigned char byte) const { return advance64_[byte]; }
    int Width(const QString& text) const { return Metrics().horizontalAdvance(text); }
    // The widest advance of any character, in whole pixels: a text of n
    // characters is never wider than n times this.
    int MaxAdvance() const { return maxAdvance_; }
    // The widest advance of a decimal digit, and of a printable ASCII
    // character (space to tilde), in 1/64 pixel: a text of n such characters
    // is never wider than (n times this + 32) / 64, rounded down. Very large
    // when some of them need the font's own metrics.
    std::int32_t MaxDigitAdvance64() const { return maxDigit64_; }
    std::int32_t MaxAsciiAdvance64() const { return maxAscii64_; }

private:
    TextWidth(const TextWidth& other, bool)
        : font_(other.font_), mode_(other.mode_), advance64_(other.advance64_), maxAdvance_(other.maxAdvance_), maxDigit64_(other.maxDigit64_),
          maxAscii64_(other.maxAscii64_) {}
    const QFontMetrics& Metrics() const;

    mutable std::optional<QFontMetrics> metrics_;
    QString font_;  // the font's description
    qelm::TextMode mode_;
    std::array<std::int32_t, 256> advance64_{};  // -1: measure the whole text
    int maxAdvance_ = 0;
    std::int32_t maxDigit64_ = 0;
    std::int32_t maxAscii64_ = 0;
};
