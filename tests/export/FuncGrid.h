#pragma once
// The grid double of the export tests: a grid whose cells are computed, so
// that large grids cost no memory.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "GridSource.h"

namespace qelm::exporttest {

class FuncGrid final : public GridSource {
public:
    using CellFn = std::function<std::string(std::size_t row, std::size_t col)>;
    FuncGrid(std::size_t rows, std::size_t cols, CellFn fn = Default) : rows_(rows), cols_(cols), fn_(std::move(fn)) {}
    std::size_t ColCount() const override { return cols_; }
    std::size_t RowCount() const override { return rows_; }
    std::string Cell(std::size_t row, std::size_t col) const override { return fn_(row, col); }
    bool Utf8() const override { return utf8_; }
    // Cells in UTF-8 (a grid in Unicode mode) from here on.
    FuncGrid& InUtf8() {
        utf8_ = true;
        return *this;
    }

    // "c<col>r<row>": every cell different.
    static std::string Default(std::size_t row, std::size_t col) {
        return "c" + std::to_string(col) + "r" + std::to_string(row);
    }
    static std::u16string Default16(std::size_t row, std::size_t col) {
        const std::string s = Default(row, col);
        return std::u16string(s.begin(), s.end());
    }

private:
    std::size_t rows_, cols_;
    CellFn fn_;
    bool utf8_ = false;
};

}  // namespace qelm::exporttest
