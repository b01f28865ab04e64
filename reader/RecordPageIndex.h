#pragma once
// Where the records of one table lie, small enough to keep for any table:
// for each record page of the table (in file order, pages that yield no
// record left out) its place in the page list and the number of records on
// the pages before it. With at most 8160 records to a page this costs a few
// bytes per page, never per record, and finds any record by a binary search.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "RecordDecoder.h"

namespace qelm {

struct Database;
struct Table;

class RecordPageIndex {
public:
    // One pass over the page headers; no record is decoded.
    RecordPageIndex(const Database& db, const Table& table);

    // The records DecodeRecords hands over for the table.
    std::uint64_t RecordCount() const { return before_.back(); }
    std::size_t PageCount() const { return page_.size(); }

    // Hands records `first` to `first + count` (0-based; those past the last
    // record are left out) to `sink` in order, each exactly as DecodeRecords
    // hands it over. `decoder` must be made for the same table.
    // Once `stop` is requested no further page is decoded.
    void Decode(RecordRangeDecoder& decoder, std::uint64_t first, std::uint64_t count, const RecordSink& sink,
                const std::stop_token& stop = {}) const;

    // Bytes the index takes.
    std::uint64_t MemoryBytes() const;

private:
    std::vector<std::uint32_t> page_;    // entry k: the page's index in the page list
    std::vector<std::uint64_t> before_;  // entry k: records on entries 0 to k - 1; one more entry holds the count
};

}  // namespace qelm
