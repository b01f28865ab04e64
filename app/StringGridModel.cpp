#include "StringGridModel.h"

#include "AnsiQt.h"

TStringGridModel::TStringGridModel(QObject* parent) : QObject(parent) {}

TStringGridModel::~TStringGridModel() = default;

void TStringGridModel::Show(std::shared_ptr<const qelm::Database> db, const qelm::Table& table) {
    auto source = std::make_unique<qelm::TableRowSource>(*db, table);
    FEdits.clear();
    FSource = std::move(source);
    FDatabase = std::move(db);
    FTable = &table;
    emit Reset();
}

bool TStringGridModel::IsEdited(std::size_t row, std::size_t col) const {
    return !FEdits.isEmpty() && FEdits.contains(Key(row, col));
}

QString TStringGridModel::CellText(std::size_t row, std::size_t col) const {
    if (!FEdits.isEmpty()) {
        const auto it = FEdits.constFind(Key(row, col));
        if (it != FEdits.constEnd()) return *it;
    }
    return FromAnsi(StoredCell(row, col));
}

std::string TStringGridModel::CellAnsi(std::size_t row, std::size_t col) const {
    if (!FEdits.isEmpty()) {
        const auto it = FEdits.constFind(Key(row, col));
        if (it != FEdits.constEnd()) return ToAnsi(*it);
    }
    return std::string(StoredCell(row, col));
}

void TStringGridModel::SetCellText(std::size_t row, std::size_t col, const QString& text) {
    if (row >= RowCount() || col >= ColCount()) return;
    FEdits.insert(Key(row, col), text);
    emit CellEdited(row, col);
}

void TStringGridModel::ForEachStoredRow(std::size_t first, std::size_t count, const qelm::GridRowSink& sink) const {
    if (FSource) {
        FSource->ForEachRow(first, count, sink);
        return;
    }
    const std::vector<std::string> empty(EmptyCols - 1);
    for (std::size_t r = first; r < std::min(first + count, EmptyRows); ++r) sink("", empty);
}

std::uint64_t TStringGridModel::MemoryBytes() const {
    std::uint64_t bytes = FSource ? FSource->MemoryBytes() : 0;
    for (auto it = FEdits.constBegin(); it != FEdits.constEnd(); ++it)
        bytes += sizeof(quint64) + sizeof(QString) + static_cast<std::uint64_t>(it->capacity()) * sizeof(QChar);
    return bytes;
}
