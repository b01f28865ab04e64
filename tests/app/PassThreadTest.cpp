// The runner of work beside the window: every test holds the pass at its
// seam (a report of progress) until the test lets it go, so what it checks
// never depends on which thread runs first.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "PassThread.h"

namespace {

// Holds the pass at its report of `at` units: the test learns it is there,
// looks, then lets it go.
struct Hold {
    explicit Hold(std::uint64_t at) : at(at) {}
    const std::uint64_t at;
    std::promise<void> reached;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

    PassThread::Seam Seam() {
        return [this](PassThread&, std::uint64_t done, std::uint64_t) {
            if (done != at) return;
            reached.set_value();
            released.wait();
        };
    }
};

// Reports `total` units one by one while the pass is not asked to stop;
// counts the units it got to.
std::function<void(PassThread&)> CountTo(std::uint64_t total, std::atomic<std::uint64_t>& reached) {
    return [total, &reached](PassThread& pass) {
        for (std::uint64_t i = 1; i <= total; ++i) {
            reached = i;
            if (!pass.Report(i, total)) return;
        }
    };
}

TEST(PassThread, HeldAtASeamItTellsHowFarItHasComeAndEndsOnceLetGo) {
    Hold hold(4);
    std::atomic<std::uint64_t> reached{0};
    std::atomic<bool> endedSeenEnded{false};
    std::atomic<std::thread::id> endedOn{};
    PassThread* self = nullptr;
    PassThread pass(
        CountTo(8, reached),
        [&] {
            endedOn = std::this_thread::get_id();
            endedSeenEnded = self->Ended();
        },
        hold.Seam());
    self = &pass;
    hold.reached.get_future().wait();
    EXPECT_EQ(pass.Done(), 4u);
    EXPECT_DOUBLE_EQ(pass.Fraction(), 0.5);
    EXPECT_FALSE(pass.Ended());
    EXPECT_FALSE(pass.WaitEnded(std::chrono::milliseconds(0)));
    hold.release.set_value();
    pass.Wait();
    EXPECT_TRUE(pass.Ended());
    EXPECT_EQ(reached, 8u);
    EXPECT_DOUBLE_EQ(pass.Fraction(), 1.0);
    EXPECT_TRUE(endedSeenEnded) << "a handler told of the end finds the pass ended";
    EXPECT_NE(endedOn.load(), std::this_thread::get_id()) << "the end is told on the pass's thread";
    EXPECT_FALSE(pass.Error());
}

TEST(PassThread, AStopAskedForWhileHeldEndsThePassAtItsNextReport) {
    Hold hold(3);
    std::atomic<std::uint64_t> reached{0};
    PassThread pass(CountTo(1000, reached), {}, hold.Seam());
    hold.reached.get_future().wait();
    EXPECT_FALSE(pass.StopRequested());
    pass.Stop();
    EXPECT_TRUE(pass.StopRequested());
    EXPECT_TRUE(pass.StopToken().stop_requested());
    hold.release.set_value();
    EXPECT_TRUE(pass.WaitEnded(std::chrono::hours(1)));
    EXPECT_EQ(reached, 3u) << "the report answered false, and the work went no further";
    EXPECT_FALSE(pass.Error());
}

TEST(PassThread, WhatTheWorkThrowsIsKeptAndTheEndIsStillTold) {
    std::atomic<int> ends{0};
    PassThread pass([](PassThread&) { throw std::runtime_error("Cannot read file"); }, [&] { ++ends; });
    pass.Wait();
    ASSERT_TRUE(pass.Error());
    EXPECT_EQ(ends, 1);
    try {
        std::rethrow_exception(pass.Error());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot read file");
    }
}

TEST(PassThread, DestroyingARunningPassStopsItAndWaitsForIt) {
    Hold hold(2);
    std::atomic<std::uint64_t> reached{0};
    std::atomic<bool> ended{false};
    std::thread letGo;
    {
        PassThread pass(CountTo(1000, reached), [&] { ended = true; }, hold.Seam());
        hold.reached.get_future().wait();
        // Let the pass go only once the destructor has asked it to stop:
        // from another thread, after the stop is seen.
        letGo = std::thread([&hold, stop = pass.StopToken()] {
            while (!stop.stop_requested()) std::this_thread::yield();
            hold.release.set_value();
        });
    }
    letGo.join();
    EXPECT_TRUE(ended) << "the destructor waited for the end";
    EXPECT_EQ(reached, 2u);
}

}  // namespace
