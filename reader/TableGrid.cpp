#include "TableGrid.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "AnsiText.h"
#include "Database.h"
#include "RecordDecoder.h"

namespace qelm {

namespace {
// Text blocks grow geometrically: a table with only its header rows (most of
// them) takes one small block of ordinary pages, while a big grid soon gets
// blocks of whole huge pages, and so few of them that even a grid of
// terabytes stays far below the kernel's limit on mappings per process.
constexpr std::size_t FirstBlockSize = std::size_t{4} << 10;
constexpr std::size_t MaxBlockSize = std::size_t{64} << 20;

// The size of the block after one of `last` bytes: twice as large, but never
// between a heap block and one huge page (such a block would be rounded up
// to a huge page anyway), and never beyond MaxBlockSize.
std::size_t NextBlockSize(std::size_t last) {
    if (last == 0) return FirstBlockSize;
    std::size_t next = std::min(last * 2, MaxBlockSize);
    if (next > LargeArray<char>::SmallBytes && next < LargeArray<char>::HugePageBytes) next = LargeArray<char>::HugePageBytes;
    return next;
}

// Makes room for `extra` more elements with geometric growth, so that a row
// is appended whole or not at all.
template <typename Vector>
void ReserveMore(Vector& v, std::size_t extra) {
    if (v.capacity() - v.size() < extra) v.reserve(std::max(v.capacity() * 2, v.size() + extra));
}
}  // namespace

GridText::GridText(std::size_t colCount) : cols_(colCount) {}

void GridText::Reset(std::size_t colCount) { *this = GridText(colCount); }

std::string_view GridText::Cell(std::size_t row, std::size_t col) const {
    const std::size_t i = row * cols_ + col;
    const std::uint32_t begin = col == 0 ? 0 : cellEnd_[i - 1];
    return std::string_view(rowStart_[row] + begin, cellEnd_[i] - begin);
}

char* GridText::TextSpace(std::size_t bytes) {
    if (blocks_.empty() || bytes > blocks_.back().size() - blockUsed_) {
        ReserveMore(blocks_, 1);
        const std::size_t last = blocks_.empty() ? 0 : blocks_.back().size();
        blocks_.emplace_back(std::max(bytes, NextBlockSize(last)));
        blockUsed_ = 0;
    }
    char* at = blocks_.back().data() + blockUsed_;
    blockUsed_ += bytes;
    return at;
}

template <typename CellAt>
void GridText::Append(std::size_t count, CellAt cellAt) {
    count = std::min(count, cols_);
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < count; ++k) total += cellAt(k).size();
    if (total > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("A grid row holds more than 4 GiB of text.");
    ReserveMore(rowStart_, 1);
    ReserveMore(cellEnd_, cols_);
    char* out = TextSpace(static_cast<std::size_t>(total));
    rowStart_.push_back(out);
    std::uint32_t end = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::string_view c = cellAt(k);
        if (!c.empty()) std::memcpy(out + end, c.data(), c.size());
        end += static_cast<std::uint32_t>(c.size());
        cellEnd_.push_back(end);
    }
    cellEnd_.insert(cellEnd_.end(), cols_ - count, end);
    textBytes_ += total;
}

void GridText::AppendRow(std::span<const std::string> cells) {
    Append(cells.size(), [&](std::size_t k) { return std::string_view(cells[k]); });
}

void GridText::AppendRow(std::initializer_list<std::string_view> cells) {
    Append(cells.size(), [&](std::size_t k) { return cells.begin()[k]; });
}

void GridText::AppendRow(std::string_view first, std::span<const std::string> rest) {
    Append(rest.size() + 1, [&](std::size_t k) { return k == 0 ? first : std::string_view(rest[k - 1]); });
}

void GridText::Reserve(std::uint64_t rows) {
    rowStart_.reserve(rows);
    cellEnd_.reserve(rows * cols_);
}

std::uint64_t GridText::MemoryBytes() const {
    std::uint64_t bytes = sizeof *this;
    for (const LargeArray<char>& b : blocks_) bytes += b.size();
    bytes += blocks_.capacity() * sizeof(LargeArray<char>);
    bytes += rowStart_.capacity() * sizeof(const char*) + cellEnd_.capacity() * sizeof(std::uint32_t);
    return bytes;
}

std::string TypeName(std::uint8_t typeCode) {
    switch (typeCode) {
        case TypeCode::Byte: return "byte";
        case TypeCode::Word: return "word";
        case TypeCode::Int: return "int";
        case TypeCode::Char: return "char";
        case TypeCode::NChar: return "nchar";
        case TypeCode::VarChar: return "varchar";
        case TypeCode::NVarChar: return "nvarchar";
        default: return std::to_string(typeCode);
    }
}

void ForEachTableHeaderRow(const Table& table, const GridRowSink& sink, TextMode mode) {
    const std::size_t f = table.Fields.size();
    std::vector<std::string> row(f + 1);
    const auto header = [&](std::string_view label, auto fieldText, std::string_view last) {
        for (std::size_t i = 0; i < f; ++i) {
            row[i] = fieldText(table.Fields[i]);
            // Field names are Windows-1251 in the catalog.
            if (mode == TextMode::Unicode) row[i] = AnsiToUtf8(row[i]);
        }
        row[f] = last;
        sink(label, row);
    };
    header(FieldLabel, [](const FieldRow& r) { return r.Name(); }, TrailerLabel);
    header(TypeLabel, [](const FieldRow& r) { return TypeName(r.TypeCode()); }, "");
    header(LengthLabel, [](const FieldRow& r) { return std::to_string(static_cast<std::uint32_t>(r.EffectiveLength())); },
           TrailerLengthText);
}

void ForEachTableGridRow(const Database& db, const Table& table, const GridRowSink& sink, const AnomalySink& anomaly,
                         const std::stop_token& stop, TextMode mode) {
    ForEachTableHeaderRow(table, sink, mode);

    // The record's number as decimal text, counted up in place at the end
    // of the buffer: the last digit goes up, nines before it roll over.
    std::uint64_t number = 0;
    char digits[24];
    char* const end = digits + sizeof digits;
    char* first = end - 1;
    *first = '0';
    DecodeRecords(
        db, table,
        [&](RecordCells& cells) {
            ++number;
            char* d = end - 1;
            while (d >= first && *d == '9') *d-- = '0';
            if (d < first) *(first = d) = '1';
            else ++*d;
            sink(std::string_view(first, static_cast<std::size_t>(end - first)), cells);
        },
        anomaly, stop, mode);
    if (number == 0 && !stop.stop_requested()) {
        const std::vector<std::string> row(table.Fields.size() + 1);
        sink("", row);
    }
}

void FillTableGrid(const Database& db, const Table& table, GridText& grid, const AnomalySink& anomaly) {
    grid.Reset(table.Fields.size() + 2);
    grid.Reserve(HeaderRowCount + std::max<std::uint64_t>(CountRecords(db, table), 1));
    ForEachTableGridRow(
        db, table, [&](std::string_view first, std::span<const std::string> rest) { grid.AppendRow(first, rest); },
        anomaly);
}

GridText BuildTableGrid(const Database& db, const Table& table) {
    GridText grid;
    FillTableGrid(db, table, grid);
    return grid;
}

}  // namespace qelm
