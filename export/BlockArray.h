#pragma once
// The values of one worksheet block as a single assignment carries them:
// `Rows` x `Cols` elements addressed from 1, each a UTF-16 text or empty.
// Texts lie side by side in one buffer with one end offset per element, so
// a block of 65536 x 256 short texts costs a few hundred megabytes, not an
// object per cell.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelm {

class BlockArray {
public:
    BlockArray(std::size_t rows, std::size_t cols);

    std::size_t Rows() const { return rows_; }
    std::size_t Cols() const { return cols_; }

    // Stores the text of element [row, col]. Elements are put in row-major
    // order (each after the one put before); the ones skipped stay empty.
    void Put(std::size_t row, std::size_t col, std::u16string_view text);
    // The element's text, or nothing for an empty element.
    std::optional<std::u16string_view> At(std::size_t row, std::size_t col) const;

private:
    std::size_t Index(std::size_t row, std::size_t col) const;

    std::size_t rows_;
    std::size_t cols_;
    std::size_t filled_ = 0;          // elements before this one are settled
    std::vector<std::uint64_t> end_;  // end of each element's text in text_
    std::vector<bool> present_;
    std::u16string text_;
};

}  // namespace qelm
