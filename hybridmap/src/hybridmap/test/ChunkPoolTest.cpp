// The chunk pool's growth and reuse: which chunk a new object gets follows from the pool's own
// history, not from where the system put its blocks.
#include "hybridmap/store/ChunkPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace hybridmap {
namespace {

struct Item {
    std::uint64_t payload[6] = {};
};

TEST(ChunkPool, FreedChunksComeBackLastFreedFirstBeforeFreshOnes)
{
    ChunkPool<Item> pool;
    std::vector<Item*> items;
    for (int i = 0; i < 33; ++i) {
        items.push_back(pool.construct());
    }
    ASSERT_EQ(pool.capacity(), 32U + 64U);
    // One chunk of each block, the first block's freed last: it is the first to come back.
    pool.destroy(items[32]);
    pool.destroy(items[5]);
    EXPECT_EQ(pool.construct(), items[5]);
    EXPECT_EQ(pool.construct(), items[32]);
    Item* fresh = pool.construct();
    EXPECT_EQ(fresh, items[32] + 1);
    EXPECT_EQ(pool.freeCount(), 96U - 34U);
    EXPECT_EQ(pool.capacity(), 96U);
}

TEST(ChunkPool, ReserveTakesOneBlockForTheRest)
{
    ChunkPool<Item> pool;
    Item* first = pool.construct();
    pool.reserve(1000);
    EXPECT_EQ(pool.capacity(), 32U + 1000U - 32U);
    // The 31 chunks left of the first block are handed out first, then the reserved block.
    std::set<Item*> handedOut{first};
    for (int i = 0; i < 999; ++i) {
        handedOut.insert(pool.construct());
    }
    EXPECT_EQ(handedOut.size(), 1000U);
    EXPECT_EQ(pool.capacity(), 1000U);
    EXPECT_EQ(pool.freeCount(), 0U);
    pool.construct();
    EXPECT_EQ(pool.capacity(), 1000U + 2 * 968U);
    pool.reserve(10);  // room enough: nothing taken
    EXPECT_EQ(pool.capacity(), 1000U + 2 * 968U);
}

TEST(ChunkPool, TheChunkLimitActsAsAnExhaustedSystem)
{
    ChunkPool<Item> pool;
    pool.setChunkLimit(2);
    Item* a = pool.construct();
    ASSERT_NE(pool.construct(), nullptr);
    EXPECT_EQ(pool.construct(), nullptr);
    pool.destroy(a);
    EXPECT_EQ(pool.construct(), a);
}

}  // namespace
}  // namespace hybridmap
