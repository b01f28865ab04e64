#pragma once
// What the exports read of a grid: its size and its cell texts, addressed by
// 0-based row and column, every cell counted (fixed ones included).
#include <cstddef>
#include <string>

#include "TableGrid.h"

namespace qelm {

class GridSource {
public:
    virtual ~GridSource() = default;
    virtual std::size_t ColCount() const = 0;
    virtual std::size_t RowCount() const = 0;
    // The cell's text in Windows-1251, or in UTF-8 when `Utf8` says so (a
    // grid shown in Unicode mode).
    virtual std::string Cell(std::size_t row, std::size_t col) const = 0;
    virtual bool Utf8() const { return false; }
};

// A table's rows as built by the reader (what qelmdump exports).
class TableGridSource final : public GridSource {
public:
    explicit TableGridSource(const GridText& grid) : grid_(grid) {}
    std::size_t ColCount() const override { return grid_.ColCount(); }
    std::size_t RowCount() const override { return grid_.RowCount(); }
    std::string Cell(std::size_t row, std::size_t col) const override { return std::string(grid_.Cell(row, col)); }

private:
    const GridText& grid_;
};

}  // namespace qelm
