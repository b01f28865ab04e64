/*
 * Maps a table's record numbers to its record pages: the constructor keeps, for each page that
 * yields records, its index and the count of records before it, with the total appended. Decode
 * then starts at the page holding the first wanted record and asks the range decoder for each
 * page's slice in turn.
 */
#include "RecordPageIndex.h"

#include <algorithm>

#include "Database.h"
#include "RecordWalker.h"

namespace qelm {

RecordPageIndex::RecordPageIndex(const Database& db, const Table& table) {
    // The same count of records per page as the walk of the whole table.
    const detail::RecordPages pages(table);
    std::uint64_t records = 0;
    for (const std::uint32_t i : db.Pages.PagesOf(pages.ObjectId())) {
        const std::int64_t count = pages.Count(pages.Claimed(db.Pages[i]));
        // Pages yielding no records get no entry, so each entry spans at least one record and the
        // search in Decode lands on one page.
        if (count <= 0) continue;
        page_.push_back(i);
        before_.push_back(records);
        records += static_cast<std::uint64_t>(count);
    }
    before_.push_back(records);
    page_.shrink_to_fit();
    before_.shrink_to_fit();
}

void RecordPageIndex::Decode(RecordRangeDecoder& decoder, std::uint64_t first, std::uint64_t count,
                             const RecordSink& sink, const std::stop_token& stop) const {
    const std::uint64_t end = std::min(RecordCount(), first + std::min(count, RecordCount()));
    if (first >= end) return;
    // The entry whose records include `first`: the last one starting at or before it.
    auto k = static_cast<std::size_t>(std::upper_bound(before_.begin(), before_.end() - 1, first) - before_.begin()) - 1;
    // Example: before_ {0,5,9}, first 3, count 4 gives end 7 and k 0, so slots 3 to 5 of the first
    // page, then 0 to 2 of the next.
    for (std::uint64_t at = first; at < end && !stop.stop_requested(); ++k) {
        const std::uint64_t pageEnd = std::min(before_[k + 1], end);
        decoder.DecodePage(page_[k], static_cast<std::int64_t>(at - before_[k]),
                           static_cast<std::int64_t>(pageEnd - before_[k]), sink);
        at = pageEnd;
    }
}

std::uint64_t RecordPageIndex::MemoryBytes() const {
    return sizeof *this + page_.capacity() * sizeof(std::uint32_t) + before_.capacity() * sizeof(std::uint64_t);
}

}  // namespace qelm
