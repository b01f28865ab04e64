#pragma once
// Looking for a text through a table's grid rows in one decoding pass. Rows
// come from the row source one by one, as the grid shows them (column 0 is
// the header label or the record number); each cell of the columns searched
// is tested with a case-insensitive matcher, and every row holding a match
// is reported with the first and the last of its matching columns, which is
// all a caller needs to step to the next or previous match in any order of
// the rows.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "CaseInsensitiveMatcher.h"

namespace qelm {

class TableRowSource;

struct GridSearchOptions {
    // The rows searched: `rowCount` rows from `firstRow` (rows past the last
    // left out).
    std::uint64_t firstRow = 0;
    std::uint64_t rowCount = std::numeric_limits<std::uint64_t>::max();
    // Columns before this one are not searched.
    std::size_t firstCol = 0;
    // Cells whose stored text does not count (the cells a user has edited:
    // their new text is searched elsewhere), as (row, column), sorted.
    std::vector<std::pair<std::uint64_t, std::size_t>> skip;
    // Told the rows searched so far every ProgressRows rows and at the end;
    // returning false stops the search.
    std::function<bool(std::uint64_t rowsDone)> progress;
    static constexpr std::uint64_t ProgressRows = 4096;
};

// A row with a match: its grid row and its first and last matching column.
using GridMatchSink = std::function<void(std::uint64_t row, std::size_t firstCol, std::size_t lastCol)>;

// Searches the rows `options` names; false when `progress` stopped it before
// the last row. What the decoding throws goes on.
bool SearchGridRows(const TableRowSource& source, const CaseInsensitiveMatcher& matcher, const GridSearchOptions& options,
                    const GridMatchSink& sink);

}  // namespace qelm
