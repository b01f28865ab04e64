#pragma once
// Widths of Windows-1251 cell texts in the grid's font, in pixels, exactly as
// QFontMetrics::horizontalAdvance gives them. The grid draws without kerning,
// so for plain letters, digits and punctuation a text's advance is the sum of
// its characters' advances (kept in 1/64 pixel, as the font engine adds them,
// and rounded once at the end). Texts with anything else (control
// characters, the soft hyphen, characters the code page lacks) are measured
// by the font metrics themselves.
#include <QFont>
#include <QFontMetrics>
#include <array>
#include <cstdint>
#include <string_view>

class TextWidth {
public:
    explicit TextWidth(const QFont& font);

    int Width(std::string_view ansi) const;
    int Width(const QString& text) const { return metrics_.horizontalAdvance(text); }
    // The widest advance of any character, in whole pixels: a text of n
    // characters is never wider than n times this.
    int MaxAdvance() const { return maxAdvance_; }

private:
    QFontMetrics metrics_;
    std::array<std::int32_t, 256> advance64_{};  // -1: measure the whole text
    int maxAdvance_ = 0;
};
