#pragma once
// The widest text of each column of the grid, in pixels, as rows go by. A
// text that cannot beat the widest of its column so far (its length times
// the widest advance of any character; for a text of printable ASCII alone,
// of any such character; for a text of decimal digits alone, of any digit)
// is not measured, which leaves most cells of a long table unmeasured:
// record numbers and other numbers of a column's widest length among them.
// A text as long as the column's text measured last is measured from that
// one: only the bytes that differ change the sum of advances, and a run of
// eight equal bytes is passed over in one comparison.
#include <QString>
#include <algorithm>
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
        int& widest = widest_[col];
        const auto n = static_cast<std::int64_t>(ansi.size());
        if (n * maxAdvance_ <= widest) return;
        if (((n * maxAscii64_ + 32) >> 6) <= widest && PrintableAscii(ansi)) return;
        if (((n * maxDigit64_ + 32) >> 6) <= widest && Digits(ansi)) return;
        Last& last = last_[col];
        if (last.sum64 < 0 || last.text.size() != ansi.size() || !Update(last, ansi)) {
            last.sum64 = measure_.Sum64(ansi);
            last.text.assign(ansi);
        }
        widest = std::max(widest, last.sum64 < 0 ? measure_.Width(ansi) : static_cast<int>((last.sum64 + 32) >> 6));
    }
    void Add(std::size_t col, const QString& text) { widest_[col] = std::max(widest_[col], measure_.Width(text)); }

    // Widest text per column; 0 for a column of empty texts.
    const std::vector<int>& Widest() const { return widest_; }

private:
    // Whether every byte is a decimal digit, eight at a time: each byte's
    // high half is 3 and its low half stays below 16 with 6 added.
    static bool Digits(std::string_view ansi) {
        constexpr std::uint64_t High = 0xF0F0F0F0F0F0F0F0u, Threes = 0x3030303030303030u, Sixes = 0x0606060606060606u;
        for (std::size_t i = 0; i < ansi.size(); i += 8) {
            std::uint64_t word = Threes;  // the last piece padded with '0'
            std::memcpy(&word, ansi.data() + i, std::min<std::size_t>(8, ansi.size() - i));
            if ((word & High) != Threes || ((word + Sixes) & High) != Threes) return false;
        }
        return true;
    }

    // Whether every byte is printable ASCII, from space (0x20) to tilde
    // (0x7E), eight at a time: no top bit set, no byte below 0x20 (taking
    // 0x20 away borrows from it) and no 0x7F (1 added sets its top bit).
    static bool PrintableAscii(std::string_view ansi) {
        constexpr std::uint64_t Top = 0x8080808080808080u, Spaces = 0x2020202020202020u, Ones = 0x0101010101010101u;
        for (std::size_t i = 0; i < ansi.size(); i += 8) {
            std::uint64_t word = Spaces;  // the last piece padded with spaces
            std::memcpy(&word, ansi.data() + i, std::min<std::size_t>(8, ansi.size() - i));
            if ((word & Top) != 0 || ((word - Spaces) & ~word & Top) != 0 || ((word + Ones) & Top) != 0) return false;
        }
        return true;
    }

    // The text of a column measured last and its sum of advances (-1: none).
    struct Last {
        std::string text;
        std::int64_t sum64 = -1;
    };
    // Makes `last` the text `ansi` of the same length, its sum changed by
    // the bytes that differ; false (and `last` to be measured again) when
    // one of them needs the font's own metrics.
    bool Update(Last& last, std::string_view ansi) const {
        char* old = last.text.data();
        const char* now = ansi.data();
        const std::size_t n = ansi.size();
        for (std::size_t i = 0; i < n; i += 8) {
            const std::size_t k = std::min<std::size_t>(8, n - i);
            std::uint64_t a = 0, b = 0;
            std::memcpy(&a, old + i, k);
            std::memcpy(&b, now + i, k);
            if (a == b) continue;
            for (std::size_t j = i; j < i + k; ++j) {
                if (old[j] == now[j]) continue;
                const std::int32_t added = measure_.Advance64(static_cast<unsigned char>(now[j]));
                if (added < 0) return false;
                last.sum64 += added - measure_.Advance64(static_cast<unsigned char>(old[j]));
                old[j] = now[j];
            }
        }
        return true;
    }

    const TextWidth& measure_;
    std::int64_t maxAdvance_;
    std::int64_t maxDigit64_;
    std::int64_t maxAscii64_;
    std::vector<int> widest_;
    std::vector<Last> last_;
};
