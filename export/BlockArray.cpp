/*
 * Keeps a grid of optional UTF-16 texts with no object per element. Put appends each text to one
 * buffer and stores its length plus one, with 0 meaning empty, noting where each row starts in the
 * buffer as rows are reached. Reading walks a row's lengths and advances through the buffer, which
 * is why elements must be put in row-major order.
 */
#include "BlockArray.h"

#include <limits>
#include <stdexcept>

namespace qelm {

BlockArray::BlockArray(std::size_t rows, std::size_t cols) : rows_(rows), cols_(cols) {
    if (rows != 0 && cols > std::numeric_limits<std::size_t>::max() / rows)
        throw std::length_error("The block of values is too large.");
    len_.resize(rows * cols);
    rowStart_.resize(rows);
}

std::size_t BlockArray::Index(std::size_t row, std::size_t col) const {
    if (row < 1 || row > rows_ || col < 1 || col > cols_) throw std::out_of_range("element outside the block");
    return (row - 1) * cols_ + (col - 1);
}

void BlockArray::Put(std::size_t row, std::size_t col, std::u16string_view text) {
    const auto room = Put(row, col, text.size());
    text.copy(room.data(), room.size());
}

std::span<char16_t> BlockArray::Put(std::size_t row, std::size_t col, std::size_t size) {
    const std::size_t k = Index(row, col);
    if (k < filled_) throw std::logic_error("block elements are put in row-major order");
    if (size > MaxElementChars) throw std::length_error("A block element holds at most 65534 characters.");
    // Every row up to this one that has not started yet begins here; e.g. putting into row 3 after
    // row 1 gives rows 2 and 3 the same start, and row 2 holds no text.
    for (; rowsStarted_ < row; ++rowsStarted_) rowStart_[rowsStarted_] = text_.size();
    char16_t* room = text_.grow_by(size);
    // Plus one keeps an empty text (1) apart from an empty element (0); 65534 + 1 still fits in 16
    // bits.
    len_[k] = static_cast<std::uint16_t>(size + 1);
    filled_ = k + 1;
    return {room, size};
}

std::optional<std::u16string_view> BlockArray::At(std::size_t row, std::size_t col) const {
    RowReader reader = Row(row);
    Index(row, col);
    for (std::size_t c = 1; c < col; ++c) reader.Next();
    return reader.Next();
}

void BlockArray::KeepRows(std::size_t rows) {
    // Allowed only when every element put lies within the first `rows` rows.
    if (rows > rows_ || filled_ > rows * cols_) throw std::logic_error("elements were put beyond the rows kept");
    rows_ = rows;
}

BlockArray::RowReader BlockArray::Row(std::size_t row) const {
    Index(row, 1);
    // A row not reached yet holds no text: its lengths are all 0.
    const char16_t* text = row <= rowsStarted_ ? text_.data() + rowStart_[row - 1] : text_.data();
    return RowReader(len_.data() + (row - 1) * cols_, text);
}

}  // namespace qelm
