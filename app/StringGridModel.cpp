#include "StringGridModel.h"

#include "AnsiQt.h"

namespace {
// The grid as a fresh window holds it: 2 columns, 4 rows, all empty.
constexpr std::size_t InitialCols = 2;
constexpr std::size_t InitialRows = 4;
}  // namespace

TStringGridModel::TStringGridModel(QObject* parent) : QObject(parent), FText(InitialCols) {
    for (std::size_t r = 0; r < InitialRows; ++r) FText.AppendRow(std::span<const std::string>{});
}

TStringGridModel::ResetGuard::ResetGuard(TStringGridModel& m) : model(m) {
    model.FEdits.clear();
    model.FText.Reset(0);
}

TStringGridModel::ResetGuard::~ResetGuard() { emit model.Reset(); }

bool TStringGridModel::IsEdited(std::size_t row, std::size_t col) const {
    return !FEdits.isEmpty() && FEdits.contains(Key(row, col));
}

QString TStringGridModel::CellText(std::size_t row, std::size_t col) const {
    if (!FEdits.isEmpty()) {
        const auto it = FEdits.constFind(Key(row, col));
        if (it != FEdits.constEnd()) return *it;
    }
    return FromAnsi(FText.Cell(row, col));
}

std::string TStringGridModel::CellAnsi(std::size_t row, std::size_t col) const {
    if (!FEdits.isEmpty()) {
        const auto it = FEdits.constFind(Key(row, col));
        if (it != FEdits.constEnd()) return ToAnsi(*it);
    }
    return std::string(FText.Cell(row, col));
}

void TStringGridModel::SetCellText(std::size_t row, std::size_t col, const QString& text) {
    if (row >= FText.RowCount() || col >= FText.ColCount()) return;
    FEdits.insert(Key(row, col), text);
    emit CellEdited(row, col);
}

std::uint64_t TStringGridModel::MemoryBytes() const {
    std::uint64_t bytes = FText.MemoryBytes();
    for (auto it = FEdits.constBegin(); it != FEdits.constEnd(); ++it)
        bytes += sizeof(quint64) + sizeof(QString) + static_cast<std::uint64_t>(it->capacity()) * sizeof(QChar);
    return bytes;
}
