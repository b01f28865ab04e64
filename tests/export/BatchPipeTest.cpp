// The hand-over between the thread that fills batches of rows and the worker
// that consumes them (the SQLite export's inserting thread).
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "BatchPipe.h"

namespace qelm {
namespace {

struct Numbers {
    std::vector<int> values;
    void Clear() { values.clear(); }
};

TEST(BatchPipe, WorkerTakesEveryBatchInOrderThroughFewSlots) {
    std::vector<int> seen;  // the worker's; read after Drain()
    std::vector<std::size_t> sizes;
    BatchPipe<Numbers> pipe(2, [&](Numbers& b) {
        sizes.push_back(b.values.size());
        seen.insert(seen.end(), b.values.begin(), b.values.end());
    });
    std::vector<int> sent;
    for (int i = 0; i < 1000; ++i) {
        pipe.Filling().values.push_back(i);
        sent.push_back(i);
        if (i % 7 == 6) pipe.Send();
    }
    pipe.Drain();  // sends the last, partly filled batch too
    EXPECT_EQ(seen, sent);
    // Every batch came back emptied: none carried the values of an earlier one.
    ASSERT_EQ(sizes.size(), 1000u / 7 + 1);
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 7u) << i;
    EXPECT_EQ(sizes.back(), 1000u % 7);
    // Drained, the pipe takes more.
    pipe.Filling().values.push_back(1000);
    pipe.Drain();
    EXPECT_EQ(seen.back(), 1000);
}

TEST(BatchPipe, WhatTheWorkerThrowsReachesTheMaker) {
    std::atomic<int> consumed = 0;
    BatchPipe<Numbers> pipe(2, [&](Numbers& b) {
        if (b.values.front() == 3) throw std::runtime_error("Cannot write file \"x\": No space left on device");
        ++consumed;
    });
    // The maker goes on filling until the failure reaches it: at the latest
    // when every slot is waiting on the stopped worker.
    try {
        for (int i = 0; i < 100; ++i) {
            pipe.Filling().values.push_back(i);
            pipe.Send();
        }
        pipe.Drain();
        FAIL() << "the worker's failure was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot write file \"x\": No space left on device");
    }
    EXPECT_EQ(consumed.load(), 3);
    // And again on a later call, not a hang.
    EXPECT_THROW(pipe.Drain(), std::runtime_error);
}

}  // namespace
}  // namespace qelm
