/*
 * A Worksheet holds a row-major grid of shared string indexes plus one, grown by Extend whenever
 * SetValues writes past it. Text formats are a list of rectangles searched newest first. Release
 * drops both, and CheckNotReleased then makes SetValues and SetTextFormat throw std::logic_error.
 */
#include "Workbook.h"

#include <algorithm>
#include <stdexcept>

namespace qelm {

void Worksheet::CheckNotReleased() const {
    if (released_)
        throw std::logic_error("The workbook has been written out already; its worksheets take nothing more.");
}

void Worksheet::Release() {
    released_ = true;
    rows_ = cols_ = 0;
    cells_ = LargeArray<std::uint32_t>();
    formats_ = {};
}

void Worksheet::SetTextFormat(const CellRect& rect, bool text) {
    CheckNotReleased();
    formats_.push_back({rect, text});
}

bool Worksheet::IsText(std::uint32_t row, std::uint32_t col) const {
    // Scanning backwards lets the most recent rectangle covering the cell decide; a cell that no
    // rectangle covers is general.
    for (auto f = formats_.rbegin(); f != formats_.rend(); ++f)
        if (f->rect.Contains(row, col)) return f->text;
    return false;
}

std::uint32_t Worksheet::UsedRows() const {
    std::uint32_t rows = rows_;
    // Only text rectangles widen the used area, so empty cells formatted as text still fall inside
    // it.
    for (const Format& f : formats_)
        if (f.text) rows = std::max(rows, f.rect.row + f.rect.rows);
    return rows;
}

std::uint32_t Worksheet::UsedCols() const {
    std::uint32_t cols = cols_;
    for (const Format& f : formats_)
        if (f.text) cols = std::max(cols, f.rect.col + f.rect.cols);
    return cols;
}

void Worksheet::Extend(std::uint32_t rows, std::uint32_t cols) {
    // The grid only grows; a smaller request keeps the current size.
    if (rows <= rows_ && cols <= cols_) return;
    const std::uint32_t newRows = std::max(rows, rows_);
    const std::uint32_t newCols = std::max(cols, cols_);
    // With the same width, the row-major layout is unchanged and resize keeps every cell in place.
    // A wider grid needs each old row copied to its new stride: growing 2 x 3 to 2 x 5 moves row 1
    // from offset 3 to offset 5.
    if (newCols == cols_) {
        cells_.resize(std::size_t(newRows) * newCols);
    } else {
        LargeArray<std::uint32_t> cells;
        cells.resize(std::size_t(newRows) * newCols);
        for (std::uint32_t r = 0; r < rows_; ++r)
            std::copy_n(cells_.begin() + std::size_t(r) * cols_, cols_, cells.begin() + std::size_t(r) * newCols);
        cells_ = std::move(cells);
    }
    rows_ = newRows;
    cols_ = newCols;
}

void Worksheet::SetValues(const CellRect& at, const BlockArray& block, SharedStrings& strings) {
    CheckNotReleased();
    if (block.Rows() != at.rows || block.Cols() != at.cols)
        throw std::invalid_argument("The block of values does not have the size of the range.");
    Extend(at.row + at.rows, at.col + at.cols);
    for (std::uint32_t r = 0; r < at.rows; ++r) {
        // The row pointer uses cols_ as it stands after Extend, because Extend may have widened
        // the grid.
        std::uint32_t* row = cells_.data() + std::size_t(at.row + r) * cols_ + at.col;
        BlockArray::RowReader values = block.Row(r + 1);
        for (std::uint32_t c = 0; c < at.cols; ++c) {
            const auto text = values.Next();
            // Storing index + 1 keeps 0 for empty, and Cell's "- 1" turns that 0 into NoCell
            // (0xFFFFFFFF).
            row[c] = text && !text->empty() ? strings.Intern(*text) + 1 : 0;
        }
    }
}

}  // namespace qelm
