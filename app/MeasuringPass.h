#pragma once
// The pass that sizes the columns of a shown table. Beside the window it
// decodes every row of the table once, as the grid shows them, and keeps
// nothing but the widest text of each column; the window meanwhile shows the
// rows decoded on demand, repaints and answers input. A long table is cut
// into parts of neighbouring rows, each decoded and measured on a thread of
// its own through the record page index, the widest of each column then
// taken over the parts: no text is copied between threads, and the widths
// are those of one pass over every row. The window reads how far the pass
// has come, may stop it, and takes the widths once it has ended (signal
// `Ended`, or `WaitEnded`).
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
#include "TableRowSource.h"
#include "TextWidth.h"

class MeasuringPass final : public QObject {
    Q_OBJECT
public:
    // How the `count` rows from row `first` of `table` are decoded, from
    // `rows`: TableRowSource::ForEachRow, unless a test counts the passes or
    // holds one up. It may throw; once a stop is asked for (`stop` tells)
    // the decoding should end (the row sink ignores what follows). The
    // parts of a pass call it at once, each on its thread.
    using Decode = std::function<void(const qelm::TableRowSource& rows, const qelm::Table& table, std::uint64_t first,
                                      std::uint64_t count, const qelm::GridRowSink& sink, std::stop_token stop)>;
    static Decode DefaultDecode();
    // A table of at least twice this many rows is measured in parts, as
    // many as the processors (at least two, at most four).
    static constexpr std::uint64_t MinPartRows = 32768;

    // Starts the pass over `table` of `db` and its `recovered` records
    // (none when null), its texts made and measured as `measure` measures
    // (in its text mode).
    MeasuringPass(std::shared_ptr<const qelm::Database> db, const qelm::Table& table,
                  std::shared_ptr<const qelm::RecoveredLocators> recovered, const TextWidth& measure, Decode decode,
                  std::uint64_t rowCount);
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
    // Rows `first` to `first + count` of `rows` decoded and measured; the
    // rows measured added to `measured`, reported by the pass when `reports`.
    std::vector<int> MeasurePart(const qelm::TableRowSource& rows, const TextWidth& measure, std::uint64_t first,
                                 std::uint64_t count, std::atomic<std::uint64_t>& measured, PassThread* reports,
                                 std::stop_token stop) const;

    std::shared_ptr<const qelm::Database> db_;
    const qelm::Table& table_;
    const std::shared_ptr<const qelm::RecoveredLocators> recovered_;
    const TextWidth measure_;  // the pass's own, never shared with the window's thread
    const Decode decode_;
    const std::uint64_t rowCount_;
    // Written by the pass's thread before it ends; read after.
    bool completed_ = false;
    std::vector<int> widest_;
    PassThread thread_;  // last: it starts once everything above is made
};
