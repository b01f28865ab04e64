#pragma once
// The built-in workbook server's workbooks as they live in memory until
// they are saved: worksheets of text cells, each cell an index into the
// workbook's shared string table, plus the rectangles formatted as text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "BlockArray.h"
#include "LargeArray.h"
#include "SharedStrings.h"

namespace qelm {

// A rectangle of cells, 0-based.
struct CellRect {
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    std::uint32_t rows = 1;
    std::uint32_t cols = 1;

    bool Contains(std::uint32_t r, std::uint32_t c) const {
        return r >= row && r - row < rows && c >= col && c - col < cols;
    }
};

// What an Excel 97-2003 workbook holds: at most 65536 rows and 256 columns
// per worksheet, at most 32767 characters per cell.
inline constexpr std::uint32_t SheetRowLimit = 65536;
inline constexpr std::uint32_t SheetColLimit = 256;
inline constexpr std::uint32_t CellCharLimit = 32767;

// The blocks of `blockSize` that `count` rows or columns fill, the last one
// perhaps in part: 0 for none.
constexpr std::size_t BlocksOf(std::size_t count, std::size_t blockSize) {
    return count / blockSize + (count % blockSize != 0 ? 1 : 0);
}

class Worksheet {
public:
    static constexpr std::uint32_t NoCell = 0xFFFFFFFFu;

    explicit Worksheet(std::u16string name) : name_(std::move(name)) {}

    const std::u16string& Name() const { return name_; }
    void Rename(std::u16string name) { name_ = std::move(name); }

    // Number format of a rectangle: text ("@") or general.
    void SetTextFormat(const CellRect& rect, bool text);
    bool IsText(std::uint32_t row, std::uint32_t col) const;

    // Puts the block's texts into the cells from `at`'s first cell on; an
    // empty element or an empty text clears its cell.
    void SetValues(const CellRect& at, const BlockArray& block, SharedStrings& strings);

    // The shared string index of a cell, or NoCell.
    std::uint32_t Cell(std::uint32_t row, std::uint32_t col) const {
        return row < rows_ && col < cols_ ? cells_[std::size_t(row) * cols_ + col] - 1 : NoCell;
    }
    // The rows and columns any cell or text format reaches.
    std::uint32_t UsedRows() const;
    std::uint32_t UsedCols() const;

    // Lets the cells and formats go once the workbook has been written out;
    // the worksheet takes no values or formats after it.
    void Release();

private:
    void CheckNotReleased() const;

    void Extend(std::uint32_t rows, std::uint32_t cols);

    std::u16string name_;
    std::uint32_t rows_ = 0;
    std::uint32_t cols_ = 0;
    LargeArray<std::uint32_t> cells_;  // rows_ x cols_, row by row: string index + 1, 0 when empty
    struct Format {
        CellRect rect;
        bool text;
    };
    std::vector<Format> formats_;  // later ones win
    bool released_ = false;
};

struct Workbook {
    std::vector<std::shared_ptr<Worksheet>> sheets;
    SharedStrings strings;
    std::size_t activeSheet = 0;  // the worksheet selected last
};

// Writes `book` as an Excel 97-2003 workbook (BIFF8 in a compound file)
// into a temporary file beside `path`, flushed and closed but not yet in
// place: Commit() puts it there, dropping it removes it. Throws
// std::runtime_error naming `path` and the reason (and refuses the targets
// CheckOutputTarget refuses).
std::unique_ptr<AtomicFile> WriteWorkbook(const Workbook& book, const std::string& path, const OutputOptions& output);
// A file error of the workbook's output ("Cannot create file ...", "Cannot
// write file ...") as the workbook's save reports it ("Cannot save the
// workbook ..."); any other error as it is.
std::runtime_error AsSaveError(const std::runtime_error& error);

// WriteWorkbook, then Commit: `path` changes only once the workbook is whole.
void SaveWorkbook(const Workbook& book, const std::string& path, const OutputOptions& output = {});

}  // namespace qelm
