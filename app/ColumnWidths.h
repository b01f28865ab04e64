#pragma once
// The widest text of each column of the grid, in pixels, as rows go by,
// exactly as TextWidth measures each text. Most cells of a long table are
// never measured, and the checks that let them pass are inline:
// - a text that cannot beat the widest of its column so far: its length
//   times the widest advance of any character (for a text of printable ASCII
//   alone, of any such character; for a text of decimal digits alone, of any
//   digit);
// - a text of the shape of the column's text measured last, which is in its
//   widest already: the same bytes, or, in a font whose digits all have one
//   advance, the same bytes but for other digits in place of digits ("Name
//   1041" after "Name 1000", a record number after another as long), eight
//   bytes at a time against the shape kept of the last text.
// A text as long as the column's text measured last is measured from that
// one: only the bytes that differ change the sum of advances.
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TextWidth.h"

class ColumnWidths {
public:
    ColumnWidths(const TextWidth& measure, std::size_t cols);

    // A grid row: column 0, then the others.
    void AddRow(std::string_view first, std::span<const std::string> rest) {
        Add(0, first);
        const std::size_t n = std::min(rest.size(), widest_.size() - 1);
        for (std::size_t i = 0; i < n; ++i) Add(i + 1, rest[i]);
    }
    void Add(std::size_t col, std::string_view ansi) {
        const Probe& probe = probes_[col];
        const std::size_t n = ansi.size();
        if (n <= probe.fits || (n == probe.last.length && SameShape(probe.last, ansi))) return;
        AddUnlike(col, ansi);
    }
    void Add(std::size_t col, const QString& text) { Widen(col, measure_.Width(text)); }

    // Widest text per column; 0 for a column of empty texts.
    const std::vector<int>& Widest() const { return widest_; }

private:
    static constexpr std::size_t NoShape = SIZE_MAX;
    // A shape kept: its length (NoShape: none), the shape as one word when
    // under eight bytes, its bytes.
    struct Kept {
        std::size_t length = NoShape;
        std::uint64_t shortShape = 0;
        const char* shape = nullptr;
    };

    // The text of a column measured last, its shape (see Shape) and its sum
    // of advances (-1: none, or the text needs the font's own metrics); the
    // shapes of the texts measured before it (each in the widest already),
    // checked before a text is measured, so that a column whose values take
    // turns ("alpha", "gamma delta", ...) is measured about once per value.
    static constexpr std::size_t EarlierShapes = 3;
    struct Last {
        std::string text, shape;
        std::int64_t sum64 = -1;
        std::array<std::string, EarlierShapes> earlierShapes;
        std::array<Kept, EarlierShapes> earlier;
        std::size_t nextEarlier = 0;  // the one to be replaced next
    };

    // A text of fewer than eight bytes as one word: two overlapping halves
    // (of four bytes, or of two), every byte at least once, the rest
    // `fill`. Whole loads, never a copy of a varying length into the word,
    // which the processor cannot forward to the load that reads it back.
    static std::uint64_t ShortWord(const char* p, std::size_t n, std::uint64_t fill) {
        if (n >= 4) {
            std::uint32_t lo, hi;
            std::memcpy(&lo, p, 4);
            std::memcpy(&hi, p + n - 4, 4);
            return lo | std::uint64_t(hi) << 32;
        }
        if (n >= 2) {
            std::uint16_t lo, hi;
            std::memcpy(&lo, p, 2);
            std::memcpy(&hi, p + n - 2, 2);
            return (fill & ~std::uint64_t(0xFFFFFFFF)) | lo | std::uint64_t(hi) << 16;
        }
        return n == 1 ? (fill & ~std::uint64_t(0xFF)) | static_cast<unsigned char>(p[0]) : fill;
    }

    // Whether `test` holds for every word of `text`, eight bytes at a time:
    // the last word overlaps the one before it, a short text is one word
    // padded with `fill` (a filler byte passes the test).
    template <typename Test>
    static bool EveryWord(std::string_view text, std::uint64_t fill, Test test) {
        const char* p = text.data();
        const std::size_t n = text.size();
        if (n < 8) return test(ShortWord(p, n, fill));
        std::uint64_t word;
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&word, p + i, 8);
            if (!test(word)) return false;
        }
        std::memcpy(&word, p + n - 8, 8);
        return test(word);
    }

    // A word of text with each digit's low half cleared (every digit reads
    // as '0') when all digits have one advance; as it is otherwise. A byte
    // is a digit when, taken 0x30 from by XOR, it is below 10: with 0x76
    // added to its low seven bits its top bit stays clear (no carry reaches
    // the next byte: 0x7F + 0x76 < 0x100), and so does its own.
    std::uint64_t Shape(std::uint64_t word) const {
        constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Fu, Top = 0x8080808080808080u, Threes = 0x3030303030303030u,
                                Below10 = 0x7676767676767676u;
        const std::uint64_t x = word ^ Threes;
        const std::uint64_t notDigit = (((x & Low7) + Below10) | x) & Top;
        const std::uint64_t digit = (~notDigit & Top) >> 7;  // 0x01 in each digit's byte
        return word & ~(digit * digitLowBits_);
    }

    // What the inline checks of a column read, side by side: the longest
    // text that cannot beat its widest (the widest divided by the widest
    // advance), and the shape of its text measured last (its Last's).
    struct Probe {
        std::size_t fits = 0;
        Kept last;
    };

    // Whether `ansi`, as long as the kept shape, has that shape.
    bool SameShape(const Kept& kept, std::string_view ansi) const {
        const std::size_t n = ansi.size();
        const char* p = ansi.data();
        if (n < 8) return kept.shortShape == Shape(ShortWord(p, n, 0));
        std::uint64_t a, b;
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&a, kept.shape + i, 8);
            std::memcpy(&b, p + i, 8);
            if (a != Shape(b)) return false;
        }
        std::memcpy(&a, kept.shape + n - 8, 8);
        std::memcpy(&b, p + n - 8, 8);
        return a == Shape(b);
    }

    // The widest of column `col` made at least `width`.
    void Widen(std::size_t col, int width) {
        if (width <= widest_[col]) return;
        widest_[col] = width;
        probes_[col].fits = maxAdvance_ > 0 ? static_cast<std::size_t>(width / maxAdvance_) : NoShape;
    }

    // Whether every byte is a decimal digit: each byte's high half is 3 and
    // its low half stays below 16 with 6 added.
    static bool Digits(std::string_view ansi) {
        constexpr std::uint64_t High = 0xF0F0F0F0F0F0F0F0u, Threes = 0x3030303030303030u, Sixes = 0x0606060606060606u;
        return EveryWord(ansi, Threes, [](std::uint64_t word) {
            return (word & High) == Threes && ((word + Sixes) & High) == Threes;
        });
    }

    // Whether every byte is printable ASCII, from space (0x20) to tilde
    // (0x7E): no top bit set, no byte below 0x20 (taking 0x20 away borrows
    // from it) and no 0x7F (1 added sets its top bit).
    static bool PrintableAscii(std::string_view ansi) {
        constexpr std::uint64_t Top = 0x8080808080808080u, Spaces = 0x2020202020202020u, Ones = 0x0101010101010101u;
        return EveryWord(ansi, Spaces, [](std::uint64_t word) {
            return ((word & Top) | ((word - Spaces) & ~word & Top) | ((word + Ones) & Top)) == 0;
        });
    }

    // A text of another shape than the column's last (out of line): the
    // bounds for ASCII and for digits, then the measure.
    void AddUnlike(std::size_t col, std::string_view ansi);
    // Makes `last` the text `ansi` of the same length, its sum changed by
    // the bytes that differ; false (and `last` to be measured again) when
    // one of them needs the font's own metrics.
    bool Update(Last& last, std::string_view ansi) const;

    const TextWidth& measure_;
    std::int64_t maxAdvance_;
    std::int64_t maxDigit64_;
    std::int64_t maxAscii64_;
    // 0x0F when every digit of the font has one advance (a digit's low half
    // is left out of its shape), else 0 (a shape is the text itself).
    std::uint64_t digitLowBits_;
    std::vector<int> widest_;
    std::vector<Last> last_;
    std::vector<Probe> probes_;
};
