// The growable array under the page image and the grids: small arrays on the
// heap, large ones in mappings of their own, new elements always zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "LargeArray.h"

namespace qelm {
namespace {

TEST(LargeArray, ValuesSurviveGrowthFromHeapToMapping) {
    // Sizes that stay on the heap, cross into a mapping, then grow the mapping.
    LargeArray<std::uint32_t> a;
    for (std::uint32_t i = 0; i < 100; ++i) a.push_back(i * 7);
    std::size_t dropped = 0;  // an element written, then cut off
    for (const std::size_t n : {std::size_t{5000}, std::size_t{1} << 20, std::size_t{3} << 20}) {
        a.resize(n);
        ASSERT_EQ(a.size(), n);
        for (std::uint32_t i = 0; i < 100; ++i) ASSERT_EQ(a[i], i * 7) << "size " << n;
        EXPECT_EQ(a[100], 0u);
        EXPECT_EQ(a[n - 1], 0u);
        if (dropped) {
            EXPECT_EQ(a[dropped], 0u) << "size " << n;
        }
        dropped = n - 1;
        a[dropped] = 1;
        a.resize(dropped);
    }
}

TEST(LargeArray, ElementsGivenBackAndTakenAgainAreZero) {
    for (const std::size_t n : {std::size_t{64}, std::size_t{1} << 20}) {  // heap, mapping
        LargeArray<std::uint8_t> a(n);
        for (std::size_t i = 0; i < n; ++i) a[i] = 0xAB;
        a.resize(n / 2);
        a.resize(n);
        EXPECT_EQ(a[n / 2 - 1], 0xAB);
        EXPECT_EQ(a[n / 2], 0);
        EXPECT_EQ(a[n - 1], 0);
        std::uint8_t* more = a.grow_by(n);  // past anything written so far
        EXPECT_EQ(more[0], 0);
        EXPECT_EQ(more[n - 1], 0);
        EXPECT_EQ(a[0], 0xAB);
    }
}

TEST(LargeArray, MovesHandTheMemoryOver) {
    LargeArray<char> heap(100), mapped(1u << 20);
    heap[99] = 'h';
    mapped[0] = 'm';
    LargeArray<char> a(std::move(heap));
    a = std::move(mapped);  // the heap block goes back, the mapping comes over
    EXPECT_EQ(a.size(), 1u << 20);
    EXPECT_EQ(a[0], 'm');
    EXPECT_TRUE(heap.empty());
    EXPECT_TRUE(mapped.empty());
    heap.push_back('x');  // a moved-from array is usable again
    EXPECT_EQ(heap[0], 'x');
}

}  // namespace
}  // namespace qelm
