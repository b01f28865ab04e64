#pragma once
// The cells of the table grid: the reader's compact rows (`qelm::GridText`,
// a few bytes per cell and no object per cell) plus the cells the user has
// edited in place, which shadow the stored text without changing it.
#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <string>
#include <string_view>

#include "TableGrid.h"

class TStringGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TStringGridModel(QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    std::size_t ColCount() const { return text_.ColCount(); }
    std::size_t RowCount() const { return text_.RowCount(); }
    bool IsEdited(std::size_t row, std::size_t col) const;
    // The stored text of a cell that was not edited (Windows-1251).
    std::string_view StoredCell(std::size_t row, std::size_t col) const { return text_.Cell(row, col); }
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
        fill(text_);
    }

    // Bytes the grid's cells take: the compact rows and the edits.
    std::uint64_t MemoryBytes() const;
    std::uint64_t TextBytes() const { return text_.TextBytes(); }

private:
    struct ResetGuard {
        explicit ResetGuard(TStringGridModel& m);
        ~ResetGuard();
        TStringGridModel& model;
    };
    static quint64 Key(std::size_t row, std::size_t col) { return (quint64(row) << 32) | quint64(col); }

    qelm::GridText text_;
    QHash<quint64, QString> edits_;
};
