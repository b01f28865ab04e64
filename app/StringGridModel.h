#pragma once
// The cells of the table grid. A shown table's rows come from the reader's
// row source (`qelm::TableRowSource`): the header rows kept, record rows
// decoded when they are read, a few chunks of them cached, so the model
// holds the table's index and the rows around the view, never every text.
// The cells the user has edited in place are kept beside them and shadow the
// stored text without changing it. Painting, copying, the export and the
// column sizing all read through here. The grid draws it cell by cell and is
// told of changes by the two signals; no item view shows it, so it is no
// item model.
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <string_view>

#include "Database.h"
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
    // The stored text of a cell (Windows-1251), edits not counted; valid
    // until the next read of a stored cell.
    std::string_view StoredCell(std::size_t row, std::size_t col) const {
        return FSource ? FSource->Cell(row, col) : std::string_view();
    }
    // The grid row that shows row `sourceRow` of the stored table, and back:
    // the same row while the records are in their stored order.
    std::size_t ShownRow(std::size_t sourceRow) const { return sourceRow; }
    std::size_t SourceRow(std::size_t shownRow) const { return shownRow; }
    // What the grid shows, edits included.
    QString CellText(std::size_t row, std::size_t col) const;
    // The same as Windows-1251 text, for the exports.
    std::string CellAnsi(std::size_t row, std::size_t col) const;
    void SetCellText(std::size_t row, std::size_t col, const QString& text);
    // The edited cells: (row, column) and text.
    template <typename Visit>
    void ForEachEdit(Visit&& visit) const {
        for (auto it = FEdits.constBegin(); it != FEdits.constEnd(); ++it)
            visit(static_cast<std::size_t>(it.key() >> 32), static_cast<std::size_t>(it.key() & 0xFFFFFFFFu), *it);
    }

    // Rows `first` to `first + count` one by one, their stored texts, in one
    // decoding pass that leaves the cache alone (for reading many rows).
    void ForEachStoredRow(std::size_t first, std::size_t count, const qelm::GridRowSink& sink) const;

    // Shows `table` of `db`: every row is replaced, edits are dropped. The
    // model keeps `db` for as long as it shows the table.
    void Show(std::shared_ptr<const qelm::Database> db, const qelm::Table& table);

    // Bytes the grid's cells take: the index, the cached rows and the edits.
    std::uint64_t MemoryBytes() const;
    const qelm::TableRowSource* Source() const { return FSource.get(); }
    // The database and the table shown (none before the first `Show`): an
    // export on a thread of its own reads them through a row source of its own.
    const std::shared_ptr<const qelm::Database>& ShownDatabase() const { return FDatabase; }
    const qelm::Table* ShownTable() const { return FTable; }

signals:
    // Every row was replaced.
    void Reset();
    // `SetCellText` changed one cell.
    void CellEdited(std::size_t row, std::size_t col);

private:
    static quint64 Key(std::size_t row, std::size_t col) { return (quint64(row) << 32) | quint64(col); }

    // The grid as a fresh window holds it: 2 columns, 4 rows, all empty.
    static constexpr std::size_t EmptyCols = 2;
    static constexpr std::size_t EmptyRows = 4;

    std::shared_ptr<const qelm::Database> FDatabase;
    const qelm::Table* FTable = nullptr;  // in *FDatabase
    std::unique_ptr<qelm::TableRowSource> FSource;  // goes before the database it reads
    QHash<quint64, QString> FEdits;
};
