#include "StringGridModel.h"

#include "AnsiQt.h"

namespace {
// The grid as a fresh window holds it: 2 columns, 4 rows, all empty.
constexpr std::size_t kInitialCols = 2;
constexpr std::size_t kInitialRows = 4;
}  // namespace

TStringGridModel::TStringGridModel(QObject* parent) : QAbstractTableModel(parent), text_(kInitialCols) {
    for (std::size_t r = 0; r < kInitialRows; ++r) text_.AppendRow(std::span<const std::string>{});
}

TStringGridModel::ResetGuard::ResetGuard(TStringGridModel& m) : model(m) {
    model.beginResetModel();
    model.edits_.clear();
    model.text_.Reset(0);
}

TStringGridModel::ResetGuard::~ResetGuard() { model.endResetModel(); }

int TStringGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(text_.RowCount());
}

int TStringGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(text_.ColCount());
}

QVariant TStringGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return CellText(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(index.column()));
}

bool TStringGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    SetCellText(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(index.column()), value.toString());
    return true;
}

Qt::ItemFlags TStringGridModel::flags(const QModelIndex& index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool TStringGridModel::IsEdited(std::size_t row, std::size_t col) const {
    return !edits_.isEmpty() && edits_.contains(Key(row, col));
}

QString TStringGridModel::CellText(std::size_t row, std::size_t col) const {
    if (!edits_.isEmpty()) {
        const auto it = edits_.constFind(Key(row, col));
        if (it != edits_.constEnd()) return *it;
    }
    return FromAnsi(text_.Cell(row, col));
}

std::string TStringGridModel::CellAnsi(std::size_t row, std::size_t col) const {
    if (!edits_.isEmpty()) {
        const auto it = edits_.constFind(Key(row, col));
        if (it != edits_.constEnd()) return ToAnsi(*it);
    }
    return std::string(text_.Cell(row, col));
}

void TStringGridModel::SetCellText(std::size_t row, std::size_t col, const QString& text) {
    if (row >= text_.RowCount() || col >= text_.ColCount()) return;
    edits_.insert(Key(row, col), text);
    const QModelIndex at = index(static_cast<int>(row), static_cast<int>(col));
    emit dataChanged(at, at);
}

std::uint64_t TStringGridModel::MemoryBytes() const {
    std::uint64_t bytes = text_.MemoryBytes();
    for (auto it = edits_.constBegin(); it != edits_.constEnd(); ++it)
        bytes += sizeof(quint64) + sizeof(QString) + static_cast<std::uint64_t>(it->capacity()) * sizeof(QChar);
    return bytes;
}
