#include "SortPass.h"

#include "RecordOrder.h"

SortPass::SortPass(std::shared_ptr<const qelm::Database> db, const qelm::Table& table, std::size_t column,
                   bool descending, const qelm::TextCollation& collation, qelm::EditedTexts edits, Seam seam)
    : db_(std::move(db)),
      table_(table),
      column_(column),
      descending_(descending),
      collation_(collation),
      edits_(std::move(edits)),
      seam_(std::move(seam)),
      thread_([this](std::stop_token stop) { Run(stop); },
              [this] { QMetaObject::invokeMethod(this, &SortPass::Ended, Qt::QueuedConnection); }) {}

SortPass::~SortPass() = default;

void SortPass::Run(std::stop_token stop) {
    if (seam_) seam_(stop);
    try {
        order_ = qelm::SortRecordsByColumn(*db_, table_, column_, descending_, collation_, [&](double done) {
            done_.store(done, std::memory_order_relaxed);
            return !stop.stop_requested();
        }, edits_);
    } catch (...) {
        order_.reset();
        error_ = std::current_exception();
    }
}
