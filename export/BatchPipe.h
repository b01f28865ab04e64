#pragma once
// Hands batches of rows from the thread that makes them to one worker thread
// that consumes them, in order. A fixed number of batches go round (filled,
// consumed, cleared, filled again), so the memory held is bounded whatever
// the length of the stream, and the maker waits when the worker lags.
// What the worker throws ends the stream; the maker gets it from its next
// call.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qelm {

template <class Batch>  // Batch has Clear()
class BatchPipe {
public:
    BatchPipe(std::size_t batches, std::function<void(Batch&)> consume)
        : slots_(batches == 0 ? 1 : batches), consume_(std::move(consume)) {
        for (std::size_t i = 0; i < slots_.size(); ++i) free_.push_back(i);
        worker_ = std::thread([this] { Work(); });
    }
    BatchPipe(const BatchPipe&) = delete;
    BatchPipe& operator=(const BatchPipe&) = delete;
    // Stops the worker after the batch it is consuming; the rest are dropped.
    ~BatchPipe() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

    // The batch being filled (waits for one the worker has given back).
    Batch& Filling() {
        if (filling_ == None) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !free_.empty() || failure_; });
            if (failure_) std::rethrow_exception(failure_);
            filling_ = free_.front();
            free_.pop_front();
        }
        return slots_[filling_];
    }
    // Hands the batch being filled, if any, to the worker.
    void Send() {
        if (filling_ == None) return;
        {
            std::lock_guard lock(mutex_);
            full_.push_back(filling_);
        }
        filling_ = None;
        changed_.notify_all();
    }
    // Sends the batch being filled and waits until the worker has consumed
    // every batch; rethrows what stopped it. After it, until the next batch
    // is sent, the maker may use what the worker uses.
    void Drain() {
        Send();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return (full_.empty() && !busy_) || failure_; });
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    static constexpr std::size_t None = static_cast<std::size_t>(-1);

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return !full_.empty() || stop_; });
            if (stop_) return;
            const std::size_t i = full_.front();
            full_.pop_front();
            busy_ = true;
            lock.unlock();
            try {
                consume_(slots_[i]);
                slots_[i].Clear();
            } catch (...) {
                lock.lock();
                failure_ = std::current_exception();
                busy_ = false;
                changed_.notify_all();
                return;
            }
            lock.lock();
            busy_ = false;
            free_.push_back(i);
            changed_.notify_all();
        }
    }

    std::vector<Batch> slots_;
    const std::function<void(Batch&)> consume_;
    std::size_t filling_ = None;  // the maker's own; no lock

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::size_t> free_, full_;
    bool busy_ = false;
    bool stop_ = false;
    std::exception_ptr failure_;

    std::thread worker_;  // last: starts once everything above is set
};

}  // namespace qelm
