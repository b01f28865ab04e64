#pragma once
// A table's grid as the exports read it, decoded while it is read instead
// of built whole first: a worker thread decodes the rows (ForEachTableGridRow)
// into blocks of `blockRows` rows (fewer when their texts pass `blockBytes`)
// and hands each over when it is full. The reader asks for cells block by
// block, in order (an earlier block is gone once a later one is asked for),
// so at most two blocks are in memory: the one being read and the one being
// decoded.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <stop_token>
#include <thread>

#include "GridSource.h"
#include "TableGrid.h"

namespace qelm {

struct Database;
struct Table;

class DecodedTableSource final : public GridSource {
public:
    // Each cell keeps at most `keepBytes` bytes (an export that cuts longer
    // texts anyway keeps one byte more than it writes, to tell a cut text).
    // A block ends at `blockRows` rows, or earlier at the row that takes its
    // texts to `blockBytes` bytes or more (never before its first row).
    DecodedTableSource(const Database& db, const Table& table, std::size_t blockRows,
                       std::size_t keepBytes = std::numeric_limits<std::size_t>::max(),
                       std::size_t blockBytes = std::numeric_limits<std::size_t>::max());
    DecodedTableSource(const DecodedTableSource&) = delete;
    DecodedTableSource& operator=(const DecodedTableSource&) = delete;
    // Stops the decoding where it is.
    ~DecodedTableSource() override;

    std::size_t ColCount() const override { return cols_; }
    std::size_t RowCount() const override { return rows_; }
    // Rethrows what ended the decoding; std::logic_error for a row of a
    // block already given up.
    std::string Cell(std::size_t row, std::size_t col) const override;

private:
    void Decode(const Database& db, const Table& table);
    // The next block from the worker (waits for it).
    void TakeNextBlock() const;

    const std::size_t cols_;
    const std::size_t rows_;
    const std::size_t blockRows_;
    const std::size_t keepBytes_;
    const std::size_t blockBytes_;

    // The block being read: rows from currentFirst_ on.
    mutable GridText current_;
    mutable std::size_t currentFirst_ = 0;
    mutable bool haveCurrent_ = false;

    // Handed over from the worker under mutex_.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable GridText ready_;
    mutable bool readyFull_ = false;
    bool finished_ = false;
    // Requested when the reader goes: the worker's decoding ends there.
    std::stop_source stop_;
    std::exception_ptr failure_;

    std::thread worker_;  // last: starts once everything above is set
};

}  // namespace qelm
