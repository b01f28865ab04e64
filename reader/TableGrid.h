#pragma once
// The rows the viewer's grid shows for one table, built without any GUI so
// that the window, the command-line tool and the exports share one truth:
// rows 0 to 2 describe the fields ("Field", "Type", "Length"), then one row
// per record numbered from 1, the trailer in the last column "Unk Data".
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "PageImage.h"
#include "TextMode.h"
#include "TypedRecord.h"

namespace qelm {

struct Database;
struct Table;

// A grid of 8-bit texts in compact storage: the texts of a row lie side by
// side in blocks that start small and grow geometrically (the large ones
// advised for huge pages), each cell costs one 32-bit end offset and each
// row one pointer, with no object per cell.
class GridText {
public:
    explicit GridText(std::size_t colCount = 0);
    GridText(GridText&&) noexcept = default;
    GridText& operator=(GridText&&) noexcept = default;

    std::size_t ColCount() const { return cols_; }
    std::size_t RowCount() const { return rowStart_.size(); }
    std::string_view Cell(std::size_t row, std::size_t col) const;

    // Appends one row; cells beyond `cells` are empty, extra cells are dropped.
    void AppendRow(std::span<const std::string> cells);
    void AppendRow(std::initializer_list<std::string_view> cells);
    // Appends one row made of `first` followed by `rest`.
    void AppendRow(std::string_view first, std::span<const std::string> rest);
    // Empties the grid and gives it `colCount` columns.
    void Reset(std::size_t colCount);

    // Makes room for `rows` rows in all, so that appending them moves nothing.
    void Reserve(std::uint64_t rows);

    // Bytes of text held, and bytes of memory the grid uses in all.
    std::uint64_t TextBytes() const { return textBytes_; }
    std::uint64_t MemoryBytes() const;
    // Blocks of text storage in use.
    std::size_t BlockCount() const { return blocks_.size(); }

private:
    template <typename CellAt>
    void Append(std::size_t count, CellAt cellAt);
    char* TextSpace(std::size_t bytes);

    std::size_t cols_;
    std::vector<LargeArray<char>> blocks_;
    std::size_t blockUsed_ = 0;
    std::vector<const char*> rowStart_;
    std::vector<std::uint32_t> cellEnd_;  // relative to the row's start
    std::uint64_t textBytes_ = 0;
};

// Header rows: the labels of column 0 and the last column.
inline constexpr std::string_view FieldLabel = "Field";
inline constexpr std::string_view TypeLabel = "Type";
inline constexpr std::string_view LengthLabel = "Length";
inline constexpr std::string_view TrailerLabel = "Unk Data";
inline constexpr std::string_view TrailerLengthText = "12";
inline constexpr std::size_t HeaderRowCount = 3;
// Column 0 of a recovered record's row, before its number among the
// table's recovered records: "У" in Windows-1251, and in UTF-8 (for the
// grid's Unicode texts).
inline constexpr std::string_view RecoveredLabel = "\xD3";
inline constexpr std::string_view RecoveredLabelUtf8 = "\xD0\xA3";

// "byte", "word", "int", "char", "nchar", "varchar", "nvarchar", or the
// code in decimal.
std::string TypeName(std::uint8_t typeCode);

// One grid row as it is made: column 0 (the header label or the record
// number), then the other columns. The texts are valid until the call returns.
using GridRowSink = std::function<void(std::string_view first, std::span<const std::string> rest)>;

// The table's three header rows, as ForEachTableGridRow makes them (the
// field names in UTF-8 in Unicode mode).
void ForEachTableHeaderRow(const Table& table, const GridRowSink& sink, TextMode mode = TextMode::Ansi);

// The table's grid rows one by one, as they are decoded: the three header
// rows, then a row per record, or one empty row when there is none; the
// texts as `mode` says (TextMode.h).
void ForEachTableGridRow(const Database& db, const Table& table, const GridRowSink& sink,
                         const AnomalySink& anomaly = {}, const std::stop_token& stop = {},
                         TextMode mode = TextMode::Ansi);

// Fills `grid` with the table's rows. On an error the grid keeps the rows
// written so far.
void FillTableGrid(const Database& db, const Table& table, GridText& grid, const AnomalySink& anomaly = {});
GridText BuildTableGrid(const Database& db, const Table& table);

}  // namespace qelm
