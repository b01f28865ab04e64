#pragma once
// The sort of a shown table by one column, on a thread of its own: one
// decoding pass over the column's keys, then the sort. The window meanwhile
// repaints and answers input; it reads how far the sort has come, may stop it
// (Esc), and takes the order once it has ended (signal `Ended`, or
// `WaitEnded`). The pass reads the database, which is shared and never
// changes, never the grid's row source.
#include <QObject>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Database.h"
#include "PassThread.h"
#include "RecordOrder.h"
#include "TextCollation.h"

class SortPass final : public QObject {
    Q_OBJECT
public:
    // Called on the pass's thread before the sort starts, unless empty: a
    // test holds the pass there until it lets it go or the pass is stopped
    // (`stop` tells), so that the pass is sure to be running meanwhile.
    using Seam = std::function<void(std::stop_token stop)>;

    // Starts sorting the records of `table` of `db` by grid column `column`;
    // cells in `edits` sort by those texts; texts are compared as the grid
    // shows them in `mode`. The recovered records shown, if any, sort among
    // themselves after the live ones.
    SortPass(std::shared_ptr<const qelm::Database> db, const qelm::Table& table, std::size_t column, bool descending,
             const qelm::TextCollation& collation, qelm::EditedTexts edits = {}, Seam seam = {},
             qelm::TextMode mode = qelm::TextMode::Ansi, std::shared_ptr<const qelm::RecoveredLocators> recovered = {});
    // Stops the pass and waits for its thread.
    ~SortPass() override;

    std::size_t Column() const { return column_; }
    bool Descending() const { return descending_; }

    // The pass's thread: stopped, waited for, how far it has come (0 to 1),
    // what it threw.
    PassThread& Thread() { return thread_; }
    const PassThread& Thread() const { return thread_; }

    // Once the pass has ended: the order (none when it was stopped or
    // failed).
    std::optional<std::vector<std::uint32_t>>& Order() { return order_; }

signals:
    // The pass has ended (sent to the window's thread).
    void Ended();

private:
    void Run(PassThread& pass);

    std::shared_ptr<const qelm::Database> db_;
    const qelm::Table& table_;
    const std::size_t column_;
    const bool descending_;
    const qelm::TextCollation collation_;
    const qelm::EditedTexts edits_;
    const std::shared_ptr<const qelm::RecoveredLocators> recovered_;
    const Seam seam_;
    const qelm::TextMode mode_;
    // Written by the pass's thread before it ends; read after.
    std::optional<std::vector<std::uint32_t>> order_;
    PassThread thread_;  // last: it starts once everything above is made
};
