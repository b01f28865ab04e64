#pragma once
// The values of one worksheet block as a single assignment carries them:
// `Rows` x `Cols` elements addressed from 1, each a UTF-16 text or empty.
// Texts lie side by side in one buffer; each element costs two bytes (its
// length) and each row eight (where its texts start), so a block of
// 65536 x 256 short texts stays within a few hundred megabytes, with no
// object per element.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "LargeArray.h"

namespace qelm {

class BlockArray {
public:
    // An element holds at most this many characters.
    static constexpr std::size_t MaxElementChars = 65534;

    BlockArray(std::size_t rows, std::size_t cols);

    std::size_t Rows() const { return rows_; }
    std::size_t Cols() const { return cols_; }

    // Stores the text of element [row, col]. Elements are put in row-major
    // order (each after the one put before); the ones skipped stay empty.
    void Put(std::size_t row, std::size_t col, std::u16string_view text);
    // The same, handing out the room for a text of `size` units to be
    // filled in place (valid until the next Put).
    std::span<char16_t> Put(std::size_t row, std::size_t col, std::size_t size);
    // The element's text, or nothing for an empty element.
    std::optional<std::u16string_view> At(std::size_t row, std::size_t col) const;

    // Walks one row's elements from column 1 on, for readers that take a
    // whole row (no search per element).
    class RowReader {
    public:
        std::optional<std::u16string_view> Next() {
            const std::uint16_t len = *lens_++;
            if (len == 0) return std::nullopt;
            const std::u16string_view text(text_, len - 1u);
            text_ += len - 1u;
            return text;
        }

    private:
        friend class BlockArray;
        RowReader(const std::uint16_t* lens, const char16_t* text) : lens_(lens), text_(text) {}
        const std::uint16_t* lens_;
        const char16_t* text_;
    };
    RowReader Row(std::size_t row) const;

    // Ends the block after its first `rows` rows (no element beyond them
    // may have been put): a block filled until its texts reach a budget.
    void KeepRows(std::size_t rows);
    // Characters of the texts put so far.
    std::size_t TextUnits() const { return text_.size(); }

private:
    std::size_t Index(std::size_t row, std::size_t col) const;

    std::size_t rows_;
    std::size_t cols_;
    std::size_t filled_ = 0;              // elements before this one are settled
    std::size_t rowsStarted_ = 0;         // rows whose start is known
    LargeArray<std::uint16_t> len_;       // per element: 0 when empty, else length + 1
    LargeArray<std::uint64_t> rowStart_;  // per row: where its texts start in text_
    LargeArray<char16_t> text_;
};

}  // namespace qelm
