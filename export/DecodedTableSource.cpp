/*
 * Serves cells of one table's text grid while a worker thread decodes it. The worker fills blocks
 * of rows and passes each through a single ready slot guarded by a mutex and condition variable.
 * Cell pulls blocks into current_ as reads move forward. Texts longer than keepBytes_ are cut, and
 * a block goes over at blockRows_ rows or once its texts reach blockBytes_.
 */
#include "DecodedTableSource.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "Database.h"
#include "RecordDecoder.h"

namespace qelm {

DecodedTableSource::DecodedTableSource(const Database& db, const Table& table, std::size_t blockRows,
                                       std::size_t keepBytes, std::size_t blockBytes)
    : cols_(table.Fields.size() + 2),
      rows_(HeaderRowCount + std::max<std::uint64_t>(CountRecords(db, table), 1)),
      blockRows_(std::max<std::size_t>(blockRows, 1)),
      keepBytes_(keepBytes),
      blockBytes_(blockBytes),
      current_(cols_),
      ready_(cols_),
      worker_([this, &db, &table] { Decode(db, table); }) {}

DecodedTableSource::~DecodedTableSource() {
    {
        std::lock_guard lock(mutex_);
        // Requested under the mutex, so a waiting worker cannot check its predicate and then miss
        // the wake-up.
        stop_.request_stop();
    }
    changed_.notify_all();
    worker_.join();
}

void DecodedTableSource::Decode(const Database& db, const Table& table) {
    GridText filling(cols_);
    // Waits until the reader has taken the block before, then hands `filling` over.
    const auto handOver = [&] {
        std::unique_lock lock(mutex_);
        // At most one finished block waits, beside the one filling and the one being read.
        changed_.wait(lock, [&] { return !readyFull_ || stop_.stop_requested(); });
        if (stop_.stop_requested()) return;
        ready_ = std::move(filling);
        readyFull_ = true;
        lock.unlock();
        changed_.notify_all();
        // filling was moved from, so it becomes an empty grid of the same width.
        filling = GridText(cols_);
    };
    std::vector<std::string> cut;
    std::size_t filledBytes = 0;  // of the texts in `filling`
    try {
        ForEachTableGridRow(
            db, table,
            [&](std::string_view first, std::span<const std::string> rest) {
            const bool tooLong = first.size() > keepBytes_ ||
                                 std::any_of(rest.begin(), rest.end(),
                                             [&](const std::string& c) { return c.size() > keepBytes_; });
            filledBytes += first.size();
            // Cut texts in rest count only their kept bytes.
            for (const std::string& c : rest) filledBytes += std::min(c.size(), keepBytes_);
            if (!tooLong) {
                filling.AppendRow(first, rest);
            } else {
                cut.assign(rest.begin(), rest.end());
                for (std::string& c : cut)
                    if (c.size() > keepBytes_) c.resize(keepBytes_);
                filling.AppendRow(first.substr(0, keepBytes_), cut);
            }
            // Example: with a budget of 1048576 bytes and 4096-byte rows, a block goes over at row
            // 256 unless blockRows_ is smaller.
            if (filling.RowCount() == blockRows_ || filledBytes >= blockBytes_) {
                handOver();
                filledBytes = 0;
            }
            },
            {}, stop_.get_token());
        if (stop_.stop_requested()) return;
        if (filling.RowCount() > 0) handOver();
        std::lock_guard lock(mutex_);
        finished_ = true;
    } catch (...) {
        std::lock_guard lock(mutex_);
        // Any exception, from decoding or from handing over, is kept for the reader to rethrow.
        failure_ = std::current_exception();
    }
    changed_.notify_all();
}

void DecodedTableSource::TakeNextBlock() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return readyFull_ || finished_ || failure_; });
    // A waiting full block is served before a failure or the end is reported.
    if (!readyFull_) {
        if (failure_) std::rethrow_exception(failure_);
        throw std::runtime_error("The table gave fewer rows than it counted.");
    }
    // Let the block read so far go before taking the next.
    const std::size_t before = current_.RowCount();
    current_ = std::move(ready_);
    ready_ = GridText(cols_);
    readyFull_ = false;
    lock.unlock();
    changed_.notify_all();
    // currentFirst_ moves past the rows of the block just released; the first block starts at row
    // 0.
    currentFirst_ = haveCurrent_ ? currentFirst_ + before : 0;
    haveCurrent_ = true;
}

std::string DecodedTableSource::Cell(std::size_t row, std::size_t col) const {
    if (row >= rows_ || col >= cols_) throw std::out_of_range("The grid has no such cell.");
    if (haveCurrent_ && row < currentFirst_)
        throw std::logic_error("The decoded grid is read block by block, in order.");
    while (!haveCurrent_ || row >= currentFirst_ + current_.RowCount()) TakeNextBlock();
    return std::string(current_.Cell(row - currentFirst_, col));
}

}  // namespace qelm
