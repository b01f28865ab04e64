#pragma once
// The pass that sizes the columns of a shown table. On a thread of its own
// it decodes every row of the table once, as the grid shows them, and keeps
// nothing but the widest text of each column; the window meanwhile shows the
// rows decoded on demand, repaints and answers input. The window reads how
// far the pass has come, may stop it, and takes the widths once it has
// ended (signal `Ended`, or `WaitEnded`).
#include <QObject>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "Database.h"
#include "PassThread.h"
#include "TableGrid.h"
#include "TextWidth.h"

class MeasuringPass final : public QObject {
    Q_OBJECT
public:
    // How the rows are decoded: ForEachTableGridRow, unless a test counts
    // the passes or holds one up. It may throw; once a stop is asked for
    // (`stop` tells) the decoding should end (the row sink ignores what
    // follows).
    using Decode = std::function<void(const qelm::Database&, const qelm::Table&, const qelm::GridRowSink&,
                                      std::stop_token stop)>;
    static Decode DefaultDecode(qelm::TextMode mode = qelm::TextMode::Ansi);

    // Starts the pass over `table` of `db`, measured as `measure` measures.
    MeasuringPass(std::shared_ptr<const qelm::Database> db, const qelm::Table& table, const TextWidth& measure,
                  Decode decode, std::uint64_t rowCount);
    // Stops the pass and waits for its thread.
    ~MeasuringPass() override;

    // The pass's thread: stopped (it ends soon after, without every row
    // measured), waited for, how many rows it has measured (of RowCount),
    // what the decoding threw (nothing when it was stopped).
    PassThread& Thread() { return thread_; }
    const PassThread& Thread() const { return thread_; }
    std::uint64_t RowCount() const { return rowCount_; }

    // Once the pass has ended: whether every row was measured and the widest
    // text of each column among the rows measured.
    bool Completed() const { return completed_; }
    const std::vector<int>& Widest() const { return widest_; }

signals:
    // The pass has ended (sent to the window's thread).
    void Ended();

private:
    void Run(PassThread& pass);

    std::shared_ptr<const qelm::Database> db_;
    const qelm::Table& table_;
    const TextWidth measure_;  // the pass's own, never shared with the window's thread
    const Decode decode_;
    const std::uint64_t rowCount_;
    // Written by the pass's thread before it ends; read after.
    bool completed_ = false;
    std::vector<int> widest_;
    PassThread thread_;  // last: it starts once everything above is made
};
