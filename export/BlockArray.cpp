#include "BlockArray.h"

#include <limits>
#include <stdexcept>

namespace qelm {

BlockArray::BlockArray(std::size_t rows, std::size_t cols) : rows_(rows), cols_(cols) {
    if (rows != 0 && cols > std::numeric_limits<std::size_t>::max() / rows)
        throw std::length_error("The block of values is too large.");
    end_.resize(rows * cols);
    present_.resize(rows * cols);
}

std::size_t BlockArray::Index(std::size_t row, std::size_t col) const {
    if (row < 1 || row > rows_ || col < 1 || col > cols_) throw std::out_of_range("element outside the block");
    return (row - 1) * cols_ + (col - 1);
}

void BlockArray::Put(std::size_t row, std::size_t col, std::u16string_view text) {
    const std::size_t k = Index(row, col);
    if (k < filled_) throw std::logic_error("block elements are put in row-major order");
    const std::uint64_t before = text_.size();
    for (std::size_t i = filled_; i < k; ++i) end_[i] = before;
    text_.append(text);
    end_[k] = text_.size();
    present_[k] = true;
    filled_ = k + 1;
}

std::optional<std::u16string_view> BlockArray::At(std::size_t row, std::size_t col) const {
    const std::size_t k = Index(row, col);
    if (k >= filled_ || !present_[k]) return std::nullopt;
    const std::uint64_t start = k == 0 ? 0 : end_[k - 1];
    return std::u16string_view(text_).substr(start, end_[k] - start);
}

}  // namespace qelm
