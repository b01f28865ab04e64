#pragma once
// The cells of the table grid. A shown table's rows come from the reader's
// row source (`qelm::TableRowSource`): the header rows kept, record rows
// decoded when they are read, a few chunks of them cached, so the model
// holds the table's index and the rows around the view, never every text.
// The cells the user has edited in place are kept beside them, by the stored
// row they belong to, and shadow the stored text without changing it. The
// record rows may be shown in another order than the stored one (a sort by a
// column): the header rows stay on top, and every method that takes a row
// takes the row as shown, unless it says otherwise. Painting, copying, the export and the
// column sizing all read through here. The grid draws it cell by cell and is
// told of changes by the two signals; no item view shows it, so it is no
// item model.
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Database.h"
#include "RecordOrder.h"
#include "TableRowSource.h"

class TStringGridModel final : public QObject {
    Q_OBJECT
public:
    explicit TStringGridModel(QObject* parent);
    ~TStringGridModel() override;

    std::size_t ColCount() const { return FSource ? FSource->ColCount() : EmptyCols; }
    std::size_t RowCount() const { return FSource ? static_cast<std::size_t>(FSource->RowCount()) : EmptyRows; }
    bool IsEdited(std::size_t row, std::size_t col) const;
    bool HasEdits() const { return !FEdits.isEmpty(); }
    // How the texts are carried (TextMode.h): Windows-1251 as the code page
    // shows them, or UTF-8 from the typed values. Every stored text the
    // model hands out, and every text it takes for the exports and the sort,
    // is in this mode.
    qelm::TextMode TextMode() const { return FMode; }
    // Takes effect with the next `Show`.
    void SetTextMode(qelm::TextMode mode) { FMode = mode; }
    // A stored text as the grid shows it, and back (a character the mode
    // cannot carry becomes '?').
    QString FromStored(std::string_view text) const;
    std::string ToStored(const QString& text) const;

    // The stored text of a cell (in the text mode), edits not counted; valid
    // until the next read of a stored cell.
    std::string_view StoredCell(std::size_t row, std::size_t col) const {
        return FSource ? FSource->Cell(SourceRow(row), col) : std::string_view();
    }
    // The grid row that shows row `sourceRow` of the stored table, and back:
    // the same row while the records are in their stored order. Rows outside
    // the records map to themselves.
    std::size_t ShownRow(std::size_t sourceRow) const;
    std::size_t SourceRow(std::size_t shownRow) const {
        const std::size_t record = shownRow - qelm::HeaderRowCount;
        return shownRow >= qelm::HeaderRowCount && record < FOrder.size() ? qelm::HeaderRowCount + FOrder[record] : shownRow;
    }

    // The records shown in `order` (0-based stored record numbers, each
    // once), as sorted by column `column`; the header rows stay. Edits stay
    // with their records.
    void SetOrder(std::vector<std::uint32_t> order, std::size_t column, bool descending);
    // Back to the stored order.
    void ClearOrder();
    // The column the records are sorted by, -1 in the stored order.
    int SortColumn() const { return FSortColumn; }
    bool SortDescending() const { return FDescending; }
    // What the grid shows, edits included.
    QString CellText(std::size_t row, std::size_t col) const;
    // The same in the text mode, for the exports.
    std::string CellAnsi(std::size_t row, std::size_t col) const;
    void SetCellText(std::size_t row, std::size_t col, const QString& text);
    // The edited cells: (shown row, column) and text.
    template <typename Visit>
    void ForEachEdit(Visit&& visit) const {
        for (auto it = FEdits.constBegin(); it != FEdits.constEnd(); ++it)
            visit(ShownRow(static_cast<std::size_t>(it.key() >> 32)), static_cast<std::size_t>(it.key() & 0xFFFFFFFFu), *it);
    }

    // The edited cells of column `col` as a sort reads them: by 0-based
    // stored record number, their text in the text mode.
    qelm::EditedTexts ColumnEdits(std::size_t col) const;

    // Shown rows `first` to `first + count` one by one, in the shown order,
    // their stored texts, decoded in one pass (in the stored order, in
    // blocks of rows, when sorted) that leaves the cache alone (for reading
    // many rows).
    void ForEachStoredRow(std::size_t first, std::size_t count, const qelm::GridRowSink& sink) const;

    // Shows `table` of `db`: every row is replaced, edits are dropped. The
    // model keeps `db` for as long as it shows the table.
    // With `recovered`, the table's recovered records show after its live
    // ones (see TableRowSource); the model keeps only their locators.
    void Show(std::shared_ptr<const qelm::Database> db, const qelm::Table& table,
              std::shared_ptr<const qelm::RecoveredLocators> recovered = {});
    // Back to the grid of a fresh window: no table, 2 empty columns and 4
    // empty rows; edits and order dropped.
    void Clear();

    // Bytes the grid's cells take: the index, the cached rows, the order and
    // the edits.
    std::uint64_t MemoryBytes() const;
    const qelm::TableRowSource* Source() const { return FSource.get(); }
    // The database and the table shown (none before the first `Show`): an
    // export on a thread of its own reads them through a row source of its own.
    const std::shared_ptr<const qelm::Database>& ShownDatabase() const { return FDatabase; }
    const qelm::Table* ShownTable() const { return FTable; }
    // The recovered records shown after the live ones (none while they are
    // not shown): a pass on a thread of its own gives them to its own source.
    std::shared_ptr<const qelm::RecoveredLocators> Recovered() const { return FSource ? FSource->Recovered() : nullptr; }
    // The recovered record shown row `row` shows, or none.
    const qelm::RecoveredLocator* RecoveredAt(std::size_t row) const {
        return FSource ? FSource->RecoveredAt(SourceRow(row)) : nullptr;
    }
    // Records a sort orders: the live ones and the recovered ones shown.
    std::size_t SortableRecords() const {
        return FSource ? static_cast<std::size_t>(FSource->RecordCount() + FSource->RecoveredCount()) : 0;
    }

signals:
    // Every row was replaced.
    void Reset();
    // The records are shown in another order.
    void OrderChanged();
    // `SetCellText` changed one cell.
    void CellEdited(std::size_t row, std::size_t col);

private:
    // Edits are kept by stored row.
    quint64 Key(std::size_t row, std::size_t col) const { return (quint64(SourceRow(row)) << 32) | quint64(col); }
    void ForEachSortedRow(std::size_t first, std::size_t count, const qelm::GridRowSink& sink) const;

    // The grid as a fresh window holds it: 2 columns, 4 rows, all empty.
    static constexpr std::size_t EmptyCols = 2;
    static constexpr std::size_t EmptyRows = 4;

    qelm::TextMode FMode = qelm::TextMode::Ansi;
    std::shared_ptr<const qelm::Database> FDatabase;
    const qelm::Table* FTable = nullptr;  // in *FDatabase
    std::unique_ptr<qelm::TableRowSource> FSource;  // goes before the database it reads
    QHash<quint64, QString> FEdits;
    // The shown order: entry k is the stored record shown k-th; empty for
    // the stored order. Its inverse is made when first asked for.
    std::vector<std::uint32_t> FOrder;
    mutable std::vector<std::uint32_t> FShownAt;
    int FSortColumn = -1;
    bool FDescending = false;
};
