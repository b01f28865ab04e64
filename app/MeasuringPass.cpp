#include "MeasuringPass.h"

#include "ColumnWidths.h"
#include "TextWidth.h"

namespace {
// Thrown from the row sink to leave the decoding when a stop is asked for.
struct Stopped {};
// The progress shown is updated this often, in rows.
constexpr std::uint64_t ProgressRows = 4096;
}  // namespace

MeasuringPass::Decode MeasuringPass::DefaultDecode() {
    return [](const qelm::Database& db, const qelm::Table& table, const qelm::GridRowSink& sink, std::stop_token) {
        qelm::ForEachTableGridRow(db, table, sink);
    };
}

MeasuringPass::MeasuringPass(std::shared_ptr<const qelm::Database> db, const qelm::Table& table,
                             const TextWidth& measure, Decode decode, std::uint64_t rowCount)
    : db_(std::move(db)),
      table_(table),
      measure_(measure.ForAnotherThread()),
      decode_(std::move(decode)),
      rowCount_(rowCount),
      thread_([this](std::stop_token stop) { Run(stop); },
              [this] { QMetaObject::invokeMethod(this, &MeasuringPass::Ended, Qt::QueuedConnection); }) {}

MeasuringPass::~MeasuringPass() = default;

void MeasuringPass::Run(std::stop_token stop) {
    ColumnWidths widths(measure_, table_.Fields.size() + 2);
    std::uint64_t rows = 0;
    try {
        decode_(*db_, table_, [&](std::string_view first, std::span<const std::string> rest) {
            if (stop.stop_requested()) throw Stopped{};
            widths.AddRow(first, rest);
            if (++rows % ProgressRows == 0) rowsDone_.store(rows, std::memory_order_relaxed);
        }, stop);
        completed_ = true;
    } catch (const Stopped&) {
    } catch (...) {
        error_ = std::current_exception();
    }
    rowsDone_.store(rows, std::memory_order_relaxed);
    widest_ = widths.Widest();
}
