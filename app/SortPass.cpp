/*
 * Runs one column sort on a PassThread. The constructor copies its inputs into fields, and the
 * thread, built last, starts Run at once. Run lets the seam hold it, then stores the order. The
 * end is queued to the object's thread as Ended.
 */
#include "SortPass.h"

#include "RecordOrder.h"

SortPass::SortPass(std::shared_ptr<const qelm::Database> db, const qelm::Table& table, std::size_t column,
                   bool descending, const qelm::TextCollation& collation, qelm::EditedTexts edits, Seam seam,
                   qelm::TextMode mode, std::shared_ptr<const qelm::RecoveredLocators> recovered)
    : db_(std::move(db)),
      table_(table),
      column_(column),
      descending_(descending),
      collation_(collation),
      edits_(std::move(edits)),
      recovered_(std::move(recovered)),
      seam_(std::move(seam)),
      mode_(mode),
      thread_([this](PassThread& pass) { Run(pass); },
              [this] { QMetaObject::invokeMethod(this, &SortPass::Ended, Qt::QueuedConnection); }) {}

SortPass::~SortPass() = default;

void SortPass::Run(PassThread& pass) {
    if (seam_) seam_(pass.StopToken());
    // The fraction done is reported in thousandths.
    order_ = qelm::SortRecordsByColumn(*db_, table_, column_, descending_, collation_, [&](double done) {
        // A fraction of 0.4255 becomes 425 of 1000; Report's false answer after a stop request
        // goes back to the sort.
        return pass.Report(static_cast<std::uint64_t>(done * 1000), 1000);
    }, edits_, mode_, recovered_ ? std::span<const qelm::RecoveredLocator>(*recovered_) : std::span<const qelm::RecoveredLocator>());
}
