#include "MeasuringPass.h"

#include "ColumnWidths.h"
#include "TextWidth.h"

namespace {
// The progress shown is updated this often, in rows.
constexpr std::uint64_t ProgressRows = 4096;
}  // namespace

MeasuringPass::Decode MeasuringPass::DefaultDecode(qelm::TextMode mode) {
    return [mode](const qelm::Database& db, const qelm::Table& table, const qelm::GridRowSink& sink,
                  std::stop_token stop) { qelm::ForEachTableGridRow(db, table, sink, {}, stop, mode); };
}

MeasuringPass::MeasuringPass(std::shared_ptr<const qelm::Database> db, const qelm::Table& table,
                             const TextWidth& measure, Decode decode, std::uint64_t rowCount)
    : db_(std::move(db)),
      table_(table),
      measure_(measure.ForAnotherThread()),
      decode_(std::move(decode)),
      rowCount_(rowCount),
      thread_([this](PassThread& pass) { Run(pass); },
              [this] { QMetaObject::invokeMethod(this, &MeasuringPass::Ended, Qt::QueuedConnection); }) {}

MeasuringPass::~MeasuringPass() = default;

void MeasuringPass::Run(PassThread& pass) {
    ColumnWidths widths(measure_, table_.Fields.size() + 2);
    std::uint64_t rows = 0;
    const std::stop_token stop = pass.StopToken();
    decode_(*db_, table_, [&](std::string_view first, std::span<const std::string> rest) {
        if (stop.stop_requested()) return;  // the decoding ends at the record
        widths.AddRow(first, rest);
        if (++rows % ProgressRows == 0) pass.Report(rows, rowCount_);
    }, stop);
    // An error leaves the columns as they were: nothing is kept then.
    pass.Report(rows, rowCount_);
    widest_ = widths.Widest();
    completed_ = !stop.stop_requested();
}
