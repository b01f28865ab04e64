#include "SortPass.h"

#include "RecordOrder.h"

SortPass::SortPass(std::shared_ptr<const qelm::Database> db, const qelm::Table& table, std::size_t column,
                   bool descending, const qelm::TextCollation& collation)
    : db_(std::move(db)),
      table_(table),
      column_(column),
      descending_(descending),
      collation_(collation),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

SortPass::~SortPass() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

bool SortPass::WaitEnded(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!endedChanged_.wait_for(lock, timeout, [this] { return ended_; })) return false;
    lock.unlock();
    if (thread_.joinable()) thread_.join();
    return true;
}

void SortPass::Run(std::stop_token stop) {
    try {
        order_ = qelm::SortRecordsByColumn(*db_, table_, column_, descending_, collation_, [&](double done) {
            done_.store(done, std::memory_order_relaxed);
            return !stop.stop_requested();
        });
    } catch (...) {
        order_.reset();
        error_ = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }
    endedChanged_.notify_all();
    QMetaObject::invokeMethod(this, &SortPass::Ended, Qt::QueuedConnection);
}
