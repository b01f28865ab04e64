#include "GridSnapshot.h"

#include "StringGridModel.h"

GridSnapshot::GridSnapshot(const TStringGridModel& model)
    : db_(model.ShownDatabase()),
      table_(db_ ? model.ShownTable() : nullptr),
      mode_(model.TextMode()),
      recovered_(model.Recovered()),
      cols_(model.ColCount()),
      rows_(model.RowCount()) {
    model.ForEachEdit(
        [&](std::size_t row, std::size_t col, const QString& text) { edits_[Key(row, col)] = model.ToStored(text); });
    // The rows' order as the grid shows them: the one place where the
    // model's order reaches an export. Copied only while the records are
    // sorted, so an unsorted grid costs nothing.
    if (model.SortColumn() < 0) return;
    storedRow_.resize(rows_);
    for (std::size_t r = 0; r < rows_; ++r) storedRow_[r] = model.SourceRow(r);
}

GridSnapshot::~GridSnapshot() = default;

std::string GridSnapshot::Cell(std::size_t row, std::size_t col) const {
    if (!edits_.empty()) {
        const auto it = edits_.find(Key(row, col));
        if (it != edits_.end()) return it->second;
    }
    if (table_ == nullptr) return {};
    if (!source_) source_ = std::make_unique<qelm::TableRowSource>(*db_, *table_, mode_, recovered_);
    return std::string(source_->Cell(storedRow_.empty() ? row : storedRow_[row], col));
}
