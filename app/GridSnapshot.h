#pragma once
// The grid's cells as they are when an export starts, for an export that
// runs on a thread of its own. The window's model is read on the window's
// thread only (its row cache and decoder are its own), so the snapshot takes
// there what the export needs: the shown table and its database (neither
// changes while shown), the user's edits as texts of the grid's text mode
// (Windows-1251, or UTF-8 in Unicode mode) and the rows' order; the stored cells it reads through a row source of its own, made on
// the export's thread. One snapshot is read by one thread at a time. Cell for
// cell it gives what GridExportSource gives for the model at that moment.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Database.h"
#include "GridSource.h"
#include "TableRowSource.h"

class TStringGridModel;

class GridSnapshot final : public qelm::GridSource {
public:
    // Taken on the window's thread; read afterwards on the export's thread.
    explicit GridSnapshot(const TStringGridModel& model);
    ~GridSnapshot() override;

    std::size_t ColCount() const override { return cols_; }
    std::size_t RowCount() const override { return rows_; }
    std::string Cell(std::size_t row, std::size_t col) const override;
    bool Utf8() const override { return mode_ == qelm::TextMode::Unicode; }

private:
    static std::uint64_t Key(std::size_t row, std::size_t col) { return (std::uint64_t(row) << 32) | col; }

    std::shared_ptr<const qelm::Database> db_;
    const qelm::Table* table_ = nullptr;  // none while the grid shows no table
    qelm::TextMode mode_;
    std::shared_ptr<const qelm::RecoveredLocators> recovered_;  // the recovered records shown
    // Made by the first read, on the export's thread: building its index of
    // the record pages costs the window nothing.
    mutable std::unique_ptr<qelm::TableRowSource> source_;
    std::size_t cols_ = 0;
    std::size_t rows_ = 0;
    // Edited cells, keyed by the grid row and column the model keys them by.
    std::unordered_map<std::uint64_t, std::string> edits_;
    // The stored row each grid row shows; empty while that is the row itself.
    std::vector<std::uint64_t> storedRow_;
};
