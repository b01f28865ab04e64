#pragma once
// The one way work runs beside the window (measuring the columns, sorting,
// searching, exporting, loading a file): a thread of its own that starts at
// once, may be asked to stop, tells how far it has come, keeps what it threw,
// and tells when it has ended, both to a waiting caller and through `ended`,
// called on the pass's thread once the end is set, so a handler told of the
// end always finds it ended. Destroying it stops the pass and waits for it.
//
// A test holds the pass at a point it controls through the seam, called on
// the pass's thread at each report of progress before it is answered.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

class PassThread {
public:
    using Seam = std::function<void(PassThread& pass, std::uint64_t done, std::uint64_t total)>;

    // Runs `run` on the pass's thread; what it throws is kept (Error), then
    // `ended` is called there.
    PassThread(std::function<void(PassThread&)> run, std::function<void()> ended, Seam seam = {})
        : seam_(std::move(seam)),
          thread_([this, run = std::move(run), ended = std::move(ended)](std::stop_token) {
              try {
                  run(*this);
              } catch (...) {
                  error_ = std::current_exception();
              }
              {
                  const std::lock_guard lock(mutex_);
                  ended_ = true;
              }
              endedChanged_.notify_all();
              if (ended) ended();
          }) {}
    PassThread(const PassThread&) = delete;
    PassThread& operator=(const PassThread&) = delete;

    // Asks the pass to stop; it ends soon after.
    void Stop() { thread_.request_stop(); }
    bool StopRequested() const { return thread_.get_stop_token().stop_requested(); }
    std::stop_token StopToken() const { return thread_.get_stop_token(); }

    // The pass's thread: `done` of `total` units are done. False once a stop
    // is asked for: the pass then ends without finishing its work.
    bool Report(std::uint64_t done, std::uint64_t total) {
        done_.store(done, std::memory_order_relaxed);
        total_.store(total, std::memory_order_relaxed);
        if (seam_) seam_(*this, done, total);
        return !StopRequested();
    }
    // How far the pass has come, from 0 to 1, and the units done.
    double Fraction() const {
        const std::uint64_t total = total_.load(std::memory_order_relaxed);
        if (total == 0) return 0;
        return std::min(1.0, static_cast<double>(done_.load(std::memory_order_relaxed)) / static_cast<double>(total));
    }
    std::uint64_t Done() const { return done_.load(std::memory_order_relaxed); }

    // Waits at most `timeout` for the pass to end; true once it has.
    bool WaitEnded(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        if (!endedChanged_.wait_for(lock, timeout, [this] { return ended_; })) return false;
        lock.unlock();
        Wait();
        return true;
    }
    // Waits until the pass has ended.
    void Wait() {
        if (thread_.joinable()) thread_.join();
    }
    // Whether the pass has ended; once it has, what it left is complete.
    bool Ended() const {
        const std::lock_guard lock(mutex_);
        return ended_;
    }
    // Once ended (Ended, WaitEnded, Wait or `ended`): what the work threw.
    std::exception_ptr Error() const { return error_; }

private:
    const Seam seam_;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    std::exception_ptr error_;
    mutable std::mutex mutex_;
    std::condition_variable endedChanged_;
    bool ended_ = false;
    std::jthread thread_;  // last: it starts once everything above is made
};
