#pragma once
// The thread a pass over a table runs on beside the window (measuring the
// columns, sorting): it starts at once, may be asked to stop, and tells when
// it has ended, both to a waiting caller and through `ended`, called on the
// pass's thread once the flag is set, so a handler told of the end always
// finds it ended. Destroying it stops the pass and waits for it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

class PassThread {
public:
    PassThread(std::function<void(std::stop_token)> run, std::function<void()> ended)
        : thread_([this, run = std::move(run), ended = std::move(ended)](std::stop_token stop) {
              run(stop);
              {
                  const std::lock_guard lock(mutex_);
                  ended_ = true;
              }
              endedChanged_.notify_all();
              ended();
          }) {}
    PassThread(const PassThread&) = delete;
    PassThread& operator=(const PassThread&) = delete;

    void Stop() { thread_.request_stop(); }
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

private:
    std::mutex mutex_;
    std::condition_variable endedChanged_;
    bool ended_ = false;
    std::jthread thread_;  // last: it starts once everything above is made
};
