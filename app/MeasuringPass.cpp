/*
 * Sizes the columns of one table on a background thread. Run cuts the rows into neighbouring parts
 * and measures each part with MeasurePart, on its own thread with its own TextWidth. It then keeps
 * the widest text of each column over all parts. One stop source stops every part, and an
 * exception is rethrown only after all parts are joined. Ended is queued to the object's thread
 * once the thread ends.
 */
#include "MeasuringPass.h"

#include <algorithm>
#include <deque>
#include <thread>

#include "ColumnWidths.h"
#include "TextWidth.h"

namespace {
// The progress shown is updated this often, in rows.
constexpr std::uint64_t ProgressRows = 4096;
}  // namespace

MeasuringPass::Decode MeasuringPass::DefaultDecode() {
    return [](const qelm::TableRowSource& rows, const qelm::Table&, std::uint64_t first, std::uint64_t count,
              const qelm::GridRowSink& sink, std::stop_token stop) { rows.ForEachRow(first, count, sink, stop); };
}

// thread_ is declared last, so it is built last: Run cannot start before db_, measure_ and decode_
// exist.
MeasuringPass::MeasuringPass(std::shared_ptr<const qelm::Database> db, const qelm::Table& table,
                             std::shared_ptr<const qelm::RecoveredLocators> recovered, const TextWidth& measure,
                             Decode decode, std::uint64_t rowCount)
    : db_(std::move(db)),
      table_(table),
      recovered_(std::move(recovered)),
      measure_(measure.ForAnotherThread()),
      decode_(std::move(decode)),
      rowCount_(rowCount),
      thread_([this](PassThread& pass) { Run(pass); },
              [this] { QMetaObject::invokeMethod(this, &MeasuringPass::Ended, Qt::QueuedConnection); }) {}

MeasuringPass::~MeasuringPass() = default;

std::vector<int> MeasuringPass::MeasurePart(const qelm::TableRowSource& rows, const TextWidth& measure,
                                            std::uint64_t first, std::uint64_t count,
                                            std::atomic<std::uint64_t>& measured, PassThread* reports,
                                            std::stop_token stop) const {
    ColumnWidths widths(measure, table_.Fields.size() + 2);
    std::uint64_t n = 0;
    decode_(rows, table_, first, count, [&](std::string_view label, std::span<const std::string> rest) {
        if (stop.stop_requested()) return;  // the decoding ends at the record
        widths.AddRow(label, rest);
        // Rows go to the shared counter in batches of ProgressRows. For example, 10000 rows add
        // 4096 twice here and the remaining 1808 below, 10000 in all.
        if (++n % ProgressRows != 0) return;
        const std::uint64_t done = measured.fetch_add(ProgressRows, std::memory_order_relaxed) + ProgressRows;
        if (reports) reports->Report(done, rowCount_);
    }, stop);
    measured.fetch_add(n % ProgressRows, std::memory_order_relaxed);
    return widths.Widest();
}

void MeasuringPass::Run(PassThread& pass) {
    const qelm::TableRowSource rows(*db_, table_, measure_.Mode(), recovered_);
    const std::uint64_t total = rows.RowCount();
    // Fewer than 65536 rows stay in one part. Otherwise hardware_concurrency is clamped to 2..4,
    // so a reported 0 still gives two parts.
    const std::size_t parts =
        total < 2 * MinPartRows ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
    // A stop asked of the pass, or an error in one part, stops every part.
    std::stop_source quit;
    const std::stop_callback forward(pass.StopToken(), [&quit] { quit.request_stop(); });
    // Each part after the first has a measure of its own, made here, before
    // the threads start: a measure is used by one thread only.
    std::deque<TextWidth> measures;
    for (std::size_t k = 1; k < parts; ++k) measures.push_back(measure_.ForAnotherThread());
    std::vector<std::vector<int>> widest(parts);
    std::vector<std::exception_ptr> errors(parts);
    std::atomic<std::uint64_t> measured{0};
    const auto part = [&](std::size_t k) {
        try {
            // Because each bound is total*k/parts, the parts cover every row once. For example,
            // 100000 rows in 3 parts are rows 0–33333, 33333–66666 and 66666–100000.
            const std::uint64_t first = total * k / parts;
            widest[k] = MeasurePart(rows, k == 0 ? measure_ : measures[k - 1], first, total * (k + 1) / parts - first,
                                    measured, k == 0 ? &pass : nullptr, quit.get_token());
        } catch (...) {
            errors[k] = std::current_exception();
            quit.request_stop();
        }
    };
    {
        std::vector<std::jthread> others;
        for (std::size_t k = 1; k < parts; ++k) others.emplace_back(part, k);
        // Part 0 runs on the pass's own thread and is the only one that reports progress. The
        // jthreads join as the block ends, before errors or widest are read.
        part(0);
    }  // the other parts joined
    // An error leaves the columns as they were: nothing is kept then.
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
    pass.Report(measured.load(), rowCount_);
    widest_ = std::move(widest[0]);
    for (std::size_t k = 1; k < parts; ++k)
        for (std::size_t c = 0; c < widest_.size() && c < widest[k].size(); ++c)
            widest_[c] = std::max(widest_[c], widest[k][c]);
    // A stop asked of the pass leaves Completed false, with widest_ holding the widths of the rows
    // measured before it.
    completed_ = !pass.StopRequested();
}
