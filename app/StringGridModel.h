#pragma once
// The cells of the table grid: the reader's compact rows (`qelm::GridText`,
// a few bytes per cell and no object per cell) plus the cells the user has
// edited in place, which shadow the stored text without changing it. The grid
// draws it cell by cell and is told of changes by the two signals; no item
// view shows it, so it is no item model.
#include <QHash>
#include <QObject>
#include <QString>
#include <string>
#include <string_view>

#include "TableGrid.h"

class TStringGridModel final : public QObject {
    Q_OBJECT
public:
    explicit TStringGridModel(QObject* parent);

    std::size_t ColCount() const { return FText.ColCount(); }
    std::size_t RowCount() const { return FText.RowCount(); }
    bool IsEdited(std::size_t row, std::size_t col) const;
    // The stored text of a cell that was not edited (Windows-1251).
    std::string_view StoredCell(std::size_t row, std::size_t col) const { return FText.Cell(row, col); }
    // What the grid shows, edits included.
    QString CellText(std::size_t row, std::size_t col) const;
    // The same as Windows-1251 text, for the exports.
    std::string CellAnsi(std::size_t row, std::size_t col) const;
    void SetCellText(std::size_t row, std::size_t col, const QString& text);

    // Replaces every row through `fill`, which writes into the empty grid;
    // edits are dropped. Should `fill` throw, the rows it wrote stay and the
    // exception goes on.
    template <typename Fill>
    void Rebuild(Fill&& fill) {
        ResetGuard guard(*this);
        fill(FText);
    }

    // Bytes the grid's cells take: the compact rows and the edits.
    std::uint64_t MemoryBytes() const;
    std::uint64_t TextBytes() const { return FText.TextBytes(); }

signals:
    // Every row was replaced (`Rebuild` ended, normally or by an exception).
    void Reset();
    // `SetCellText` changed one cell.
    void CellEdited(std::size_t row, std::size_t col);

private:
    struct ResetGuard {
        explicit ResetGuard(TStringGridModel& m);
        ~ResetGuard();
        TStringGridModel& model;
    };
    static quint64 Key(std::size_t row, std::size_t col) { return (quint64(row) << 32) | quint64(col); }

    qelm::GridText FText;
    QHash<quint64, QString> FEdits;
};
