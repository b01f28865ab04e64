#pragma once
// The rows of one table's grid, the very texts FillTableGrid makes, without
// keeping them all: the header rows are made once, record rows are decoded
// when they are asked for, through the table's record page index, in chunks
// of neighbouring rows. The chunks used last stay in a small cache, bounded
// in rows and in bytes, so what the source holds depends on what is read
// near the moment, not on how much text the table decodes to.
//
// Given the locators of the table's recovered records, it shows them after
// the live ones, in their order, decoded the same way when they are read;
// column 0 reads "У1", "У2", ... (RecoveredLabel, in the texts' encoding,
// and the number).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "RecordDecoder.h"
#include "RecordPageIndex.h"
#include "RecordRecovery.h"
#include "TableGrid.h"

namespace qelm {

struct Database;
struct Table;

class TableRowSource {
public:
    // Reads the page headers to build the index; decodes no record. `db`
    // and `table` must outlive the source. Its texts are made as `mode`
    // says (TextMode.h).
    TableRowSource(const Database& db, const Table& table, TextMode mode = TextMode::Ansi,
                   std::shared_ptr<const RecoveredLocators> recovered = {});
    ~TableRowSource();
    TableRowSource(const TableRowSource&) = delete;
    TableRowSource& operator=(const TableRowSource&) = delete;

    std::size_t ColCount() const { return cols_; }
    TextMode Mode() const { return mode_; }
    // The header rows, then a row per record (the live ones, then the
    // recovered ones), or one empty row when there is none.
    std::uint64_t RowCount() const { return HeaderRowCount + std::max<std::uint64_t>(RecordCount() + RecoveredCount(), 1); }
    // The live records.
    std::uint64_t RecordCount() const { return index_.RecordCount(); }
    std::uint64_t RecoveredCount() const { return recovered_ ? recovered_->size() : 0; }
    // The recovered records shown after the live ones; null when none.
    const std::shared_ptr<const RecoveredLocators>& Recovered() const { return recovered_; }
    // The recovered record row `row` shows, or none.
    const RecoveredLocator* RecoveredAt(std::uint64_t row) const;

    // The text of a cell; empty outside the grid. The text stays valid until
    // the next call of Cell on this source.
    std::string_view Cell(std::uint64_t row, std::size_t col) const;

    // Rows `first` to `first + count` (rows past the last left out) one by
    // one, as ForEachTableGridRow makes them. The cache is neither read nor
    // changed, so `sink` may read cells. Once `stop` is requested (the sink
    // may request it) no further record page is decoded.
    void ForEachRow(std::uint64_t first, std::uint64_t count, const GridRowSink& sink,
                    const std::stop_token& stop = {}) const;

    // Records `first` to `first + count` (0-based: the live ones, then the
    // recovered ones) to `sink`, through `decoder` (made for the table),
    // leaving the cache alone.
    void DecodeRecords(RecordRangeDecoder& decoder, std::uint64_t first, std::uint64_t count, const RecordSink& sink,
                       const std::stop_token& stop = {}) const;
    // Column 0 of record `record` (0-based): "1", "2", ..., or "У1", "У2",
    // ... for the recovered ones; written into `buffer`.
    std::string_view LabelOf(char (&buffer)[24], std::uint64_t record) const;

    // Bytes the source holds: the header rows, the index and the cache.
    std::uint64_t MemoryBytes() const;
    // Record rows in the cache.
    std::uint64_t CachedRows() const;
    // What reading cells has cost so far: the records decoded into the
    // cache and the chunks they made (ForEachRow not counted).
    std::uint64_t RecordsDecoded() const { return recordsDecoded_; }
    std::uint64_t ChunksDecoded() const { return chunksDecoded_; }
    const RecordPageIndex& Index() const { return index_; }

    // A chunk covers this many rows, aligned to a multiple of it...
    static constexpr std::uint64_t ChunkRows = 64;
    // ...but ends early once it holds this much text and the row asked for.
    static constexpr std::size_t ChunkBytes = std::size_t{1} << 20;
    // The cache keeps at most this many chunks and, beyond the chunk read
    // last, this many bytes of text.
    static constexpr std::size_t CacheChunks = 48;
    static constexpr std::uint64_t CacheBytes = std::uint64_t{16} << 20;

private:
    struct Chunk {
        std::uint64_t first = 0;  // record number, 0-based
        std::uint64_t count = 0;
        std::string text;
        std::vector<std::size_t> ends;  // per record, per cell after column 0
        std::uint64_t used = 0;         // when it was read last

        bool Holds(std::uint64_t record) const { return record - first < count; }
        std::uint64_t Bytes() const { return text.capacity() + ends.capacity() * sizeof(std::size_t); }
    };
    const Chunk& ChunkFor(std::uint64_t record) const;
    void Evict() const;

    const Database& db_;
    const Table& table_;
    TextMode mode_;
    std::size_t cols_;
    RecordPageIndex index_;
    std::shared_ptr<const RecoveredLocators> recovered_;
    std::vector<std::string> header_;  // HeaderRowCount rows of cols_ texts
    mutable RecordRangeDecoder decoder_;
    mutable std::vector<Chunk> chunks_;
    mutable std::size_t last_ = 0;  // the chunk read last
    mutable std::uint64_t clock_ = 0;
    mutable char number_[24] = {};
    mutable std::uint64_t recordsDecoded_ = 0;
    mutable std::uint64_t chunksDecoded_ = 0;
};

}  // namespace qelm
