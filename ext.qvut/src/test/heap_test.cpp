// Heap over a caller's buffer: layout, best fit, splitting, merging and the free-size report.
#include <vector>

#include <gtest/gtest.h>

#include "testsem.h"
#include "utheap.h"

using namespace qvut_test;

namespace {

// Every test gets its own buffer with a new heap in it, so the exact sizes and offsets checked
// below always start from the same layout.
class Heap : public ::testing::Test {
protected:
    // The alignment matters because tests compare block addresses with fixed offsets from the
    // buffer and check them modulo 8.
    alignas(8) unsigned char buffer[1000];
    utHeap_o *hHeap = nullptr;
    void SetUp() override { ASSERT_EQ(0, utHeapCreate(&hHeap, buffer, sizeof(buffer))); }
    // The checks in these helpers are EXPECT and not ASSERT, because a fatal assertion can only be
    // used in a function that returns void.
    utHeapStats_t Stats()
    {
        utHeapStats_t stats{};
        EXPECT_EQ(0, utHeapGetStats(hHeap, &stats));
        return stats;
    }
    std::vector<uint32_t> FreeSizes(uint32_t n = 6)
    {
        // The 0xFFFF filler shows which entries the call wrote: entries with no free block must
        // come back as 0.
        std::vector<uint32_t> sizes(n, 0xFFFF);
        EXPECT_EQ(0, utHeapGetFreeSizes(hHeap, sizes.data(), n));
        return sizes;
    }
    void *Alloc(uint32_t n)
    {
        void *p = nullptr;
        EXPECT_EQ(0, utHeapAlloc(hHeap, n, &p));
        return p;
    }
};

TEST_F(Heap, FreshLayout)
{
    EXPECT_EQ(960u, Stats().ui32Capacity);
    EXPECT_EQ(880u, Stats().ui32LargestFree);
    EXPECT_EQ(80u, Stats().ui32BytesInUse);
    EXPECT_EQ((std::vector<uint32_t>{880, 0, 0}), FreeSizes(3));
}

TEST_F(Heap, AllocationSplitsFromTheEndOfTheFreeBlock)
{
    unsigned char *p = static_cast<unsigned char *>(Alloc(100));
    EXPECT_EQ(buffer + 80 + 760 + 16, p);  // 100 + 16 rounded up to a 120-byte block
    EXPECT_EQ((std::vector<uint32_t>{760, 0}), FreeSizes(2));
    EXPECT_EQ(80u + 120u, Stats().ui32BytesInUse);
    EXPECT_EQ(760u, Stats().ui32LargestFree);
    // 10 + 16 is 26, which is below the minimum block of 40, so 40 bytes are cut and 760 becomes
    // 720.
    Alloc(10);
    EXPECT_EQ((std::vector<uint32_t>{720, 0}), FreeSizes(2));  // minBlock 40
    EXPECT_EQ(110u, Stats().ui32BytesRequested);               // the requests as asked
}

TEST_F(Heap, EveryBlockStaysEightByteAligned)
{
    // Sizes that are not multiples of 8 must not shift the blocks cut after them.
    std::vector<void *> blocks;
    for (uint32_t n : {100u, 1u, 13u, 27u, 61u, 5u}) {
        void *p = Alloc(n);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 8) << "request of " << n;
        blocks.push_back(p);
    }
    for (uint32_t size : FreeSizes()) {
        EXPECT_EQ(0u, size % 8);
    }
    // Frees blocks 0, 2 and 4, so gaps open between blocks that are still in use.
    for (size_t i = 0; i < blocks.size(); i += 2) {
        EXPECT_EQ(0, utHeapFree(hHeap, blocks[i]));
    }
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(Alloc(3)) % 8);  // also from a freed, merged gap
    EXPECT_EQ(UT_HEAP_BAD_MIN_BLOCK, NumberOf(utHeapSetMinBlock(hHeap, 44)));  // would break the rounding
}

TEST_F(Heap, FreeMergesWithBothNeighboursInEitherOrder)
{
    for (int order = 0; order < 2; ++order) {
        // The blocks take 120, 216 and 72 bytes and are cut from the end downwards, so a and b
        // touch, and c lies between b and the remaining 472 free bytes.
        void *a = Alloc(100);
        void *b = Alloc(200);
        void *c = Alloc(50);
        EXPECT_EQ(0, utHeapFree(hHeap, order == 0 ? a : b));
        EXPECT_EQ(0, utHeapFree(hHeap, order == 0 ? b : a));
        EXPECT_EQ(120u + 216u, FreeSizes()[0]);
        // Freeing c joins the free space on both sides: 472 + 72 + 336 = 880. The second round
        // relies on this full restoration.
        EXPECT_EQ(0, utHeapFree(hHeap, c));
        EXPECT_EQ((std::vector<uint32_t>{880, 0}), FreeSizes(2));
        EXPECT_EQ(0u, Stats().ui32BlocksInUse);
        EXPECT_EQ(80u, Stats().ui32BytesInUse);
    }
    EXPECT_EQ(0, utHeapFree(hHeap, nullptr));
}

TEST_F(Heap, TooLargeRequestFails)
{
    // Starts as a non-null pointer, so the null check below proves that the failed call cleared
    // it.
    void *p = &p;
    // 865 + 16 is 881, more than the 880 free bytes, while 864 + 16 fits exactly.
    EXPECT_EQ(UT_HEAP_NO_BLOCK, NumberOf(utHeapAlloc(hHeap, 865, &p)));
    EXPECT_EQ(nullptr, p);
    EXPECT_NE(nullptr, Alloc(864));  // takes the whole block
    EXPECT_EQ(0u, Stats().ui32LargestFree);
}

TEST_F(Heap, FreeSizesReportTheSmallestAscending)
{
    std::vector<void *> blocks;
    for (int i = 0; i < 9; ++i) {
        // Requests of 24 to 88 bytes make blocks of 40 to 104 bytes in steps of 8, so every block
        // has a different size.
        blocks.push_back(Alloc(24 + 8 * i));
    }
    for (int i = 0; i < 9; i += 2) {
        utHeapFree(hHeap, blocks[i]);  // five free blocks that cannot merge
    }
    // One entry more than is asked for: the fourth must keep its filler, or the call wrote past
    // its count.
    std::vector<uint32_t> sizes(4, 0xFFFF);
    ASSERT_EQ(0, utHeapGetFreeSizes(hHeap, sizes.data(), 3));
    EXPECT_EQ((std::vector<uint32_t>{40, 56, 72, 0xFFFF}), sizes);
}

TEST_F(Heap, ArgumentChecks)
{
    utHeap_o *h = nullptr;
    // These failing calls are given the buffer that already holds hHeap, which is used again
    // below, so they must leave its contents alone.
    EXPECT_EQ(UT_HEAP_NULL_OUT, NumberOf(utHeapCreate(nullptr, buffer, 1000)));
    EXPECT_EQ(UT_HEAP_NULL_BUFFER, NumberOf(utHeapCreate(&h, nullptr, 1000)));
    EXPECT_EQ(UT_HEAP_TOO_SMALL, NumberOf(utHeapCreate(&h, buffer, 166)));
    EXPECT_EQ(UT_HEAP_BAD_MIN_BLOCK, NumberOf(utHeapSetMinBlock(hHeap, 42)));
    // The result is the previous minimum, here 40.
    EXPECT_EQ(40, utHeapSetMinBlock(hHeap, 48));
    EXPECT_EQ(UT_HEAP_NO_USER, NumberOf(utHeapRemoveUser(hHeap)));
    void *p = Alloc(10);
    EXPECT_EQ(0, utHeapFree(hHeap, p));
    EXPECT_EQ(UT_HEAP_BAD_HANDLE, NumberOf(utHeapFree(hHeap, p)));  // already free
    EXPECT_EQ(0, utHeapDestroy(hHeap));
    EXPECT_EQ(UT_HEAP_BAD_HANDLE, NumberOf(utHeapAlloc(hHeap, 10, &p)));
}

TEST_F(Heap, LocksThroughItsSemaphore)
{
    TestContext ctx(0, false);
    EXPECT_EQ(0, utHeapSetSemaphore(hHeap, ctx.hSem));
    // Read after the semaphore is attached, so only the allocation and the free are counted, with
    // one write lock each.
    int before = ctx.lock.writeLocks;
    void *p = Alloc(10);
    EXPECT_EQ(0, utHeapFree(hHeap, p));
    EXPECT_EQ(before + 2, ctx.lock.writeLocks);
    // Detached before ctx goes out of scope, because the heap outlives this local context.
    EXPECT_EQ(0, utHeapSetSemaphore(hHeap, nullptr));
}

}  // namespace
