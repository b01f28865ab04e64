/*
 * Serves a table's cells to the grid as texts, possibly in a sorted order. Stored texts come from
 * a row source and are overlaid by the user's edits, which are keyed by row and column. The edits
 * are turned between QString and the stored bytes according to the text mode. A sort's order maps
 * each shown record to a stored one; row walks then decode the records in stored order and hand
 * them over in the shown order. Show and Clear reset the edits and the order together and emit
 * Reset.
 */
#include "StringGridModel.h"

#include <algorithm>
#include <charconv>

#include "AnsiQt.h"

namespace {
// Rows read together when the shown order is not the stored one: their
// records are decoded in the stored order, then handed over in the shown one.
constexpr std::size_t SortedBlockRows = 4096;
}  // namespace

TStringGridModel::TStringGridModel(QObject* parent) : QObject(parent) {}

TStringGridModel::~TStringGridModel() = default;

void TStringGridModel::Show(std::shared_ptr<const qelm::Database> db, const qelm::Table& table,
                            std::shared_ptr<const qelm::RecoveredLocators> recovered) {
    // The new source is built before any state is dropped, so nothing is cleared until the table
    // is ready to show.
    auto source = std::make_unique<qelm::TableRowSource>(*db, table, FMode, std::move(recovered));
    FEdits.clear();
    FOrder = {};
    FShownAt = {};
    FSortColumn = -1;
    FDescending = false;
    FSource = std::move(source);
    FTable = &table;
    FDatabase = std::move(db);
    emit Reset();
}

void TStringGridModel::Clear() {
    FEdits.clear();
    FOrder = {};
    FShownAt = {};
    FSortColumn = -1;
    FDescending = false;
    FSource.reset();  // before the database it reads
    FTable = nullptr;
    FDatabase.reset();
    emit Reset();
}

bool TStringGridModel::IsEdited(std::size_t row, std::size_t col) const {
    // Checking for no edits first skips hashing the key in the usual case of an unedited table.
    return !FEdits.isEmpty() && FEdits.contains(Key(row, col));
}

QString TStringGridModel::FromStored(std::string_view text) const {
    return FMode == qelm::TextMode::Unicode ? QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                                            : FromAnsi(text);
}

std::string TStringGridModel::ToStored(const QString& text) const {
    return FMode == qelm::TextMode::Unicode ? text.toStdString() : ToAnsi(text);
}

QString TStringGridModel::CellText(std::size_t row, std::size_t col) const {
    if (!FEdits.isEmpty()) {
        const auto it = FEdits.constFind(Key(row, col));
        if (it != FEdits.constEnd()) return *it;
    }
    // An edited cell's text wins over the stored one.
    return FromStored(StoredCell(row, col));
}

std::string TStringGridModel::CellAnsi(std::size_t row, std::size_t col) const {
    if (!FEdits.isEmpty()) {
        const auto it = FEdits.constFind(Key(row, col));
        // An edit is turned back into the stored encoding, so callers get the same kind of bytes
        // for edited and unedited cells.
        if (it != FEdits.constEnd()) return ToStored(*it);
    }
    return std::string(StoredCell(row, col));
}

void TStringGridModel::SetCellText(std::size_t row, std::size_t col, const QString& text) {
    // An edit outside the table is dropped silently and emits no CellEdited.
    if (row >= RowCount() || col >= ColCount()) return;
    FEdits.insert(Key(row, col), text);
    emit CellEdited(row, col);
}

qelm::EditedTexts TStringGridModel::ColumnEdits(std::size_t col) const {
    qelm::EditedTexts edits;
    for (auto it = FEdits.constBegin(); it != FEdits.constEnd(); ++it) {
        // The key holds the row in its upper 32 bits and the column in its lower 32. Heading rows
        // are skipped, and rows are renumbered as records: the row at HeaderRowCount + 5 becomes
        // record 5.
        const auto row = static_cast<std::size_t>(it.key() >> 32);
        if ((it.key() & 0xFFFFFFFFu) != col || row < qelm::HeaderRowCount) continue;
        edits.emplace(static_cast<std::uint32_t>(row - qelm::HeaderRowCount), ToStored(*it));
    }
    return edits;
}

std::size_t TStringGridModel::ShownRow(std::size_t sourceRow) const {
    const std::size_t record = sourceRow - qelm::HeaderRowCount;
    if (sourceRow < qelm::HeaderRowCount || record >= FOrder.size()) return sourceRow;
    // The inverse of FOrder is built on the first lookup after an order change. For FOrder
    // {2,0,1}, FShownAt is {1,2,0}, so record 0 is shown at HeaderRowCount + 1.
    if (FShownAt.empty()) {
        FShownAt.resize(FOrder.size());
        for (std::size_t k = 0; k < FOrder.size(); ++k) FShownAt[FOrder[k]] = static_cast<std::uint32_t>(k);
    }
    return qelm::HeaderRowCount + FShownAt[record];
}

void TStringGridModel::SetOrder(std::vector<std::uint32_t> order, std::size_t column, bool descending) {
    // An order is taken only if it names every sortable record.
    if (!FSource || order.size() != SortableRecords()) return;
    FOrder = std::move(order);
    // Emptying the inverse makes ShownRow rebuild it for the new order.
    FShownAt = {};
    FSortColumn = static_cast<int>(column);
    FDescending = descending;
    emit OrderChanged();
}

void TStringGridModel::ClearOrder() {
    FOrder = {};
    FShownAt = {};
    FSortColumn = -1;
    FDescending = false;
    emit OrderChanged();
}

void TStringGridModel::ForEachStoredRow(std::size_t first, std::size_t count, const qelm::GridRowSink& sink) const {
    if (FSource && !FOrder.empty()) {
        ForEachSortedRow(first, count, sink);
        return;
    }
    if (FSource) {
        FSource->ForEachRow(first, count, sink);
        return;
    }
    // Without a table there are EmptyRows rows, each with an empty label and EmptyCols - 1 empty
    // cells.
    const std::vector<std::string> empty(EmptyCols - 1);
    for (std::size_t r = first; r < std::min(first + count, EmptyRows); ++r) sink("", empty);
}

void TStringGridModel::ForEachSortedRow(std::size_t first, std::size_t count, const qelm::GridRowSink& sink) const {
    const std::size_t end = std::min(RowCount(), first + std::min(count, RowCount()));
    std::size_t row = first;
    if (row < qelm::HeaderRowCount) {
        // Heading rows are never reordered, so they are read straight from the source.
        FSource->ForEachRow(row, std::min(end, qelm::HeaderRowCount) - row, sink);
        row = qelm::HeaderRowCount;
    }
    if (row >= end) return;
    qelm::RecordRangeDecoder decoder(*FDatabase, *FTable, FMode);
    // Per block: the stored records it shows, sorted, each with its place in
    // the block; neighbouring records are decoded as one run.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> wanted;
    std::vector<qelm::RecordCells> cells;
    char number[24];
    while (row < end) {
        const std::size_t rows = std::min(SortedBlockRows, end - row);
        wanted.clear();
        for (std::size_t k = 0; k < rows; ++k)
            wanted.emplace_back(FOrder[row - qelm::HeaderRowCount + k], static_cast<std::uint32_t>(k));
        // Sorting by stored record puts neighbouring records next to each other. A block that
        // shows records 7, 3, 4 gives the pairs (3,1), (4,2), (7,0), which are decoded as two
        // runs: 3–4, then 7.
        std::sort(wanted.begin(), wanted.end());
        cells.resize(rows);
        for (std::size_t k = 0; k < wanted.size();) {
            std::size_t run = 1;
            while (k + run < wanted.size() && wanted[k + run].first == wanted[k].first + run) ++run;
            std::size_t at = k;
            FSource->DecodeRecords(decoder, wanted[k].first, run,
                                   [&](qelm::RecordCells& decoded) { cells[wanted[at++].second] = decoded; });
            k += run;
        }
        // The rows are handed to the sink in the shown order, each labelled with its stored
        // record.
        for (std::size_t k = 0; k < rows; ++k) {
            const std::uint32_t record = FOrder[row - qelm::HeaderRowCount + k];
            sink(FSource->LabelOf(number, record), cells[k]);
        }
        row += rows;
    }
}

std::uint64_t TStringGridModel::MemoryBytes() const {
    std::uint64_t bytes = FSource ? FSource->MemoryBytes() : 0;
    // Capacities are counted rather than sizes, since the reserved space is held as well.
    bytes += (FOrder.capacity() + FShownAt.capacity()) * sizeof(std::uint32_t);
    for (auto it = FEdits.constBegin(); it != FEdits.constEnd(); ++it)
        bytes += sizeof(quint64) + sizeof(QString) + static_cast<std::uint64_t>(it->capacity()) * sizeof(QChar);
    return bytes;
}
