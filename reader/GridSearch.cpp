#include "GridSearch.h"

#include <algorithm>

#include "TableRowSource.h"

namespace qelm {

bool SearchGridRows(const TableRowSource& source, const CaseInsensitiveMatcher& matcher, const GridSearchOptions& options,
                    const GridMatchSink& sink) {
    if (matcher.Empty()) return true;
    const std::uint64_t rowCount = source.RowCount();
    const std::uint64_t first = std::min(options.firstRow, rowCount);
    const std::uint64_t count = std::min(options.rowCount, rowCount - first);
    auto skip = std::lower_bound(options.skip.begin(), options.skip.end(), std::make_pair(first, std::size_t{0}));
    std::uint64_t row = first, done = 0;
    // Asked for by the row sink when the caller stops the search: the decoder
    // ends at the page's end; the rows it still hands over are not searched.
    std::stop_source stopped;
    source.ForEachRow(
        first, count,
        [&](std::string_view number, std::span<const std::string> rest) {
            if (stopped.stop_requested()) return;
            std::size_t firstMatch = 0, lastMatch = 0;
            bool matched = false;
            const auto test = [&](std::size_t col, std::string_view text) {
                if (!matcher.Matches(text)) return;
                if (skip != options.skip.end() && skip->first == row) {
                    // The rows with skipped cells are few: look the cell up.
                    if (std::binary_search(skip, options.skip.end(), std::make_pair(row, col))) return;
                }
                if (!matched) firstMatch = col;
                lastMatch = col;
                matched = true;
            };
            while (skip != options.skip.end() && skip->first < row) ++skip;
            if (options.firstCol == 0) test(0, number);
            for (std::size_t c = std::max<std::size_t>(options.firstCol, 1); c - 1 < rest.size(); ++c) test(c, rest[c - 1]);
            if (matched) sink(row, firstMatch, lastMatch);
            ++row;
            if (++done % GridSearchOptions::ProgressRows == 0 && options.progress && !options.progress(done))
                stopped.request_stop();
        },
        stopped.get_token());
    if (stopped.stop_requested()) return false;
    if (options.progress) options.progress(done);
    return true;
}

}  // namespace qelm
