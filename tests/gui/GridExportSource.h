#pragma once
// What the Excel export reads of the window's grid: every cell as the grid
// shows it, the user's edits included, fixed rows and column counted.
#include "GridSource.h"
#include "StringGridModel.h"

class GridExportSource final : public qelm::GridSource {
public:
    explicit GridExportSource(const TStringGridModel& model) : model_(model) {}
    std::size_t ColCount() const override { return model_.ColCount(); }
    std::size_t RowCount() const override { return model_.RowCount(); }
    std::string Cell(std::size_t row, std::size_t col) const override { return model_.CellAnsi(row, col); }
    bool Utf8() const override { return model_.TextMode() == qelm::TextMode::Unicode; }

private:
    const TStringGridModel& model_;
};
