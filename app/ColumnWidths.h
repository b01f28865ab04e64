#pragma once
// The widest text of each column of the grid, in pixels, as rows go by. A
// text that cannot beat the widest of its column so far (its length times
// the widest advance of any character) is not measured, which leaves most
// cells of a long table unmeasured.
#include <QString>
#include <cstddef>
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
        if (static_cast<std::int64_t>(ansi.size()) * maxAdvance_ <= widest) return;
        widest = std::max(widest, measure_.Width(ansi));
    }
    void Add(std::size_t col, const QString& text) { widest_[col] = std::max(widest_[col], measure_.Width(text)); }

    // Widest text per column; 0 for a column of empty texts.
    const std::vector<int>& Widest() const { return widest_; }

private:
    const TextWidth& measure_;
    std::int64_t maxAdvance_;
    std::vector<int> widest_;
};
