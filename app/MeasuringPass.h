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
    // (`stop` tells), the row sink throws to end the decoding.
    using Decode = std::function<void(const qelm::Database&, const qelm::Table&, const qelm::GridRowSink&,
                                      std::stop_token stop)>;
    static Decode DefaultDecode();

    // Starts the pass over `table` of `db`, measured as `measure` measures.
    MeasuringPass(std::shared_ptr<const qelm::Database> db, const qelm::Table& table, const TextWidth& measure,
                  Decode decode, std::uint64_t rowCount);
    // Stops the pass and waits for its thread.
    ~MeasuringPass() override;

    // Asks the pass to stop; it ends soon after, without every row measured.
    void Stop() { thread_.Stop(); }
    // Waits at most `timeout` for the pass to end; true once it has.
    bool WaitEnded(std::chrono::milliseconds timeout) { return thread_.WaitEnded(timeout); }
    // Waits until the pass has ended.
    void Wait() { thread_.Wait(); }

    // Rows measured so far, out of RowCount.
    std::uint64_t RowsDone() const { return rowsDone_.load(std::memory_order_relaxed); }
    std::uint64_t RowCount() const { return rowCount_; }

    // Once the pass has ended: whether every row was measured, the widest
    // text of each column among the rows measured, and what the decoding
    // threw (none when it was stopped).
    bool Completed() const { return completed_; }
    const std::vector<int>& Widest() const { return widest_; }
    std::exception_ptr Error() const { return error_; }

signals:
    // The pass has ended (sent to the window's thread).
    void Ended();

private:
    void Run(std::stop_token stop);

    std::shared_ptr<const qelm::Database> db_;
    const qelm::Table& table_;
    const TextWidth measure_;  // the pass's own, never shared with the window's thread
    const Decode decode_;
    const std::uint64_t rowCount_;
    std::atomic<std::uint64_t> rowsDone_{0};
    // Written by the pass's thread before it ends; read after.
    bool completed_ = false;
    std::vector<int> widest_;
    std::exception_ptr error_;
    PassThread thread_;  // last: it starts once everything above is made
};
