// The slab allocator behind the small value classes: blocks across several slabs are distinct,
// aligned and wholly usable, and blocks given back are reused before new ones are cut.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "script/mvValuePool.h"

namespace {

constexpr size_t blockSize = 24;
using Slabs = mvSlabAllocator<blockSize>;

TEST(SlabAllocator, BlocksAcrossSlabsAreDistinctAlignedAndReusedAfterRelease) {
    // Slabs are never freed; a static allocator keeps them reachable to the end.
    static Slabs slabs;
    const size_t count = Slabs::slabBlocks * 2 + 7;
    std::vector<void*> blocks;
    std::set<uintptr_t> starts;
    for (size_t i = 0; i < count; ++i) {
        void* block = slabs.allocate();
        ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(void*), 0u);
        std::memset(block, static_cast<int>(i & 0xFF), blockSize);
        blocks.push_back(block);
        starts.insert(reinterpret_cast<uintptr_t>(block));
    }
    EXPECT_EQ(starts.size(), count);
    // No block overlaps the next one in address order: writing one left the others whole.
    for (size_t i = 0; i < count; ++i) {
        const auto* bytes = static_cast<const unsigned char*>(blocks[i]);
        ASSERT_EQ(bytes[0], i & 0xFF);
        ASSERT_EQ(bytes[blockSize - 1], i & 0xFF);
    }
    for (auto it = starts.begin(); std::next(it) != starts.end(); ++it)
        ASSERT_GE(*std::next(it) - *it, blockSize);

    // Given back, the blocks come out again (last given first) before any new block is cut.
    std::vector<void*> released;
    for (size_t i = 0; i < count; i += 3) {
        slabs.deallocate(blocks[i]);
        released.push_back(blocks[i]);
    }
    std::vector<void*> again;
    for (size_t i = 0; i < released.size(); ++i)
        again.push_back(slabs.allocate());
    EXPECT_EQ(again, std::vector<void*>(released.rbegin(), released.rend()));
    EXPECT_EQ(std::count(released.begin(), released.end(), slabs.allocate()), 0);
}

} // namespace
