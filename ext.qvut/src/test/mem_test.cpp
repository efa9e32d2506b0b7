// Memory objects: statistics, large blocks, small-cell pages, limits, tags and destruction.
#include <vector>

#include <gtest/gtest.h>

#include "testsem.h"
#include "utheap.h"

using namespace qvut_test;

namespace {

// Exercises memory objects through their public calls and checks the exact byte counts they
// report. The fixture owns a test context, and a typical test makes its own memory object from it,
// allocates and frees, compares the statistics after the steps and destroys the object at the end.
// The expected figures build on one baseline, the 3816 bytes that a fresh object already has in
// use. Blocks must go back to the object that gave them, and the object must be destroyed before
// the heap it draws from.
utMemStats_t Stats(utMem_o *hMem)
{
    utMemStats_t stats{};
    EXPECT_EQ(0, utMemGetStats(hMem, &stats));
    return stats;
}

class Mem : public ::testing::Test {
protected:
    // Built with limit 0 and without an error list, so these tests judge failures by return code
    // and counters, not by message.
    TestContext ctx{0, false};
    utMem_o *Make(uint32_t ui32Limit = 0, char tag = 'd')
    {
        utMem_o *hMem = nullptr;
        EXPECT_EQ(0, utMemCreate(&hMem, &ctx.engine, nullptr, tag, ui32Limit, utMemDefaultAlloc, utMemDefaultFree,
                                 nullptr, nullptr));
        return hMem;
    }
};

TEST_F(Mem, FreshObjectChargesItselfAndItsPageTable)
{
    utMem_o *hMem = Make(0x200000);
    utMemStats_t stats = Stats(hMem);
    EXPECT_EQ(static_cast<uint32_t>('d'), stats.ui32Tag);
    EXPECT_EQ(0x200000u, stats.ui32Limit);
    // The object and its page table are the two blocks, together 3816 bytes. The later tests add
    // their own blocks to this figure.
    EXPECT_EQ(3816u, stats.ui32BytesInUse);
    EXPECT_EQ(2u, stats.ui32BlocksInUse);
    EXPECT_EQ(3816u, stats.ui32MaxInUse);
    EXPECT_EQ(0u, stats.ui32CellBytes);
    EXPECT_EQ(0u, stats.ui32BytesRequested);
    EXPECT_EQ(0, utMemDestroy(hMem));
}

TEST_F(Mem, SmallRequestWithoutPagesIsALargeBlock)
{
    utMem_o *hMem = Make();
    void *p = nullptr;
    ASSERT_EQ(0, utMemAlloc(hMem, 1, 10, &p));
    ASSERT_NE(nullptr, p);
    // The 10 bytes are rounded up to 12 and carry 24 bytes of overhead, which makes 36. The
    // requested counter keeps the unrounded 10, and the free returns the full 36.
    EXPECT_EQ(3816u + 36u, Stats(hMem).ui32BytesInUse);
    EXPECT_EQ(10u, Stats(hMem).ui32BytesRequested);
    EXPECT_EQ(36, utMemFree(hMem, p));
    EXPECT_EQ(3816u, Stats(hMem).ui32BytesInUse);
    EXPECT_EQ(0, utMemFree(hMem, nullptr));
    EXPECT_EQ(0, utMemDestroy(hMem));
}

TEST_F(Mem, EmptyRequestStoresNull)
{
    utMem_o *hMem = Make();
    // Starts non-null, so that finding null afterwards proves the call stored it. The second half
    // resets it for the same reason.
    void *p = &p;
    EXPECT_EQ(0, utMemAlloc(hMem, 0, 10, &p));
    EXPECT_EQ(nullptr, p);
    p = &p;
    EXPECT_EQ(0, utMemAlloc(hMem, 10, 0, &p));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(0u, Stats(hMem).ui32BytesRequested);
    EXPECT_EQ(0, utMemDestroy(hMem));
}

TEST_F(Mem, OversizedRequestsAreRefused)
{
    utMem_o *hMem = Make();
    void *p = &p;
    // 0x10000 * 0x10001 is 0x100010000. Cut to 32 bits it would be 0x10000, a size that looks
    // harmless, so the overflow has to be noticed before the product is used.
    int32_t i32Result = utMemAlloc(hMem, 0x10000, 0x10001, &p);  // product overflows 32 bits
    EXPECT_EQ(UT_MEM_TOO_LARGE, NumberOf(i32Result));
    EXPECT_EQ(UT_MEM_TOO_LARGE, NumberOf(utMemAlloc(hMem, 1, 1u << 24, &p)));  // beyond the size field
    // A refusal for size leaves the output pointer untouched, unlike an empty request, which
    // stores null.
    EXPECT_EQ(&p, p);
    EXPECT_EQ(3816u, Stats(hMem).ui32BytesInUse);
    // With the 24 bytes of overhead the block is (1 << 24) - 40 bytes, and that is what the free
    // below returns.
    ASSERT_EQ(0, utMemAlloc(hMem, 1, (1u << 24) - 64, &p));  // the largest block that fits the field
    EXPECT_EQ(static_cast<int32_t>((1u << 24) - 40), utMemFree(hMem, p));
    EXPECT_EQ(0, utMemDestroy(hMem));
}

TEST_F(Mem, PreallocatedClassServesFromCells)
{
    utMem_o *hMem = Make();
    const uint32_t sizes[] = {10, 400, 1000};
    ASSERT_EQ(0, utMemPreallocate(hMem, sizes, 3));
    // Three sizes add just two pages: 10 and 400 get a page of cells, while 1000 is too big for
    // one and adds nothing.
    EXPECT_EQ(3816u + 2 * 4096u, Stats(hMem).ui32BytesInUse);
    void *p9 = nullptr, *p12 = nullptr;
    // 9 rounds up to 12 and 3 * 4 is 12, so both requests land in the class made for size 10. Two
    // cells give 24 cell bytes, and the bytes in use stay the same because the page was charged
    // beforehand.
    ASSERT_EQ(0, utMemAlloc(hMem, 1, 9, &p9));
    ASSERT_EQ(0, utMemAlloc(hMem, 3, 4, &p12));
    EXPECT_EQ(24u, Stats(hMem).ui32CellBytes);
    EXPECT_EQ(3816u + 2 * 4096u, Stats(hMem).ui32BytesInUse);
    EXPECT_EQ(12, utMemFree(hMem, p9));
    EXPECT_EQ(12u, Stats(hMem).ui32CellBytes);
    EXPECT_EQ(12, utMemFree(hMem, p12));
    EXPECT_EQ(3816u + 2 * 4096u, Stats(hMem).ui32BytesInUse);  // the class keeps its page
    EXPECT_EQ(0, utMemDestroy(hMem));
}

TEST_F(Mem, FullPageAddsASecondPageThatIsReleasedWhenEmpty)
{
    utMem_o *hMem = Make();
    const uint32_t size = 400;
    ASSERT_EQ(0, utMemPreallocate(hMem, &size, 1));
    std::vector<void *> cells(11);
    for (int i = 0; i < 10; ++i) {
        // Ten cells of 400 bytes take 4000 of the page's 4096 bytes, so there is no room for an
        // eleventh.
        ASSERT_EQ(0, utMemAlloc(hMem, 1, 400, &cells[i]));
    }
    EXPECT_EQ(3816u + 4096u, Stats(hMem).ui32BytesInUse);
    // 397 rounds up to 400 and stays in the same class, but the first page is full, so a second
    // one is charged.
    ASSERT_EQ(0, utMemAlloc(hMem, 1, 397, &cells[10]));
    EXPECT_EQ(3816u + 2 * 4096u, Stats(hMem).ui32BytesInUse);
    // This was the lone cell on the second page, so freeing it gives that page back. Emptying the
    // first page further down does not, since the class holds on to its last page.
    EXPECT_EQ(400, utMemFree(hMem, cells[10]));
    EXPECT_EQ(3816u + 4096u, Stats(hMem).ui32BytesInUse);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(400, utMemFree(hMem, cells[i]));
    }
    EXPECT_EQ(3816u + 4096u, Stats(hMem).ui32BytesInUse);
    EXPECT_EQ(0, utMemDestroy(hMem));
}

TEST_F(Mem, TinyRequestsGetCellsThatHoldTheFreeLink)
{
    utMem_o *hMem = Make();
    const uint32_t size = 1;
    ASSERT_EQ(0, utMemPreallocate(hMem, &size, 1));
    std::vector<void *> cells(600);
    for (auto &p : cells) {
        // 3 bytes would round to 4, yet the cell has 8, because a free cell must have space for
        // the link to the next one. 600 cells of 8 bytes are 4800 bytes, so more than one page is
        // in play.
        ASSERT_EQ(0, utMemAlloc(hMem, 1, 3, &p));
        *static_cast<char *>(p) = 'x';
    }
    for (auto &p : cells) {
        EXPECT_EQ(8, utMemFree(hMem, p));
    }
    EXPECT_EQ(0u, Stats(hMem).ui32CellBytes);
    EXPECT_EQ(0, utMemDestroy(hMem));
}

TEST_F(Mem, ManyPagesGrowThePageTable)
{
    utMem_o *hMem = Make();
    const uint32_t size = 400;
    ASSERT_EQ(0, utMemPreallocate(hMem, &size, 1));
    // Ten cells fit a page, so 6000 cells need 600 pages, enough to push the table beyond 256
    // buckets. After the frees one page is left, the one the class keeps.
    std::vector<void *> cells(10 * 600);
    for (auto &p : cells) {
        ASSERT_EQ(0, utMemAlloc(hMem, 1, 400, &p));
    }
    EXPECT_GT(hMem->ui32Buckets, 256u);
    for (auto &p : cells) {
        ASSERT_EQ(400, utMemFree(hMem, p));
    }
    EXPECT_EQ(0u, Stats(hMem).ui32CellBytes);
    EXPECT_EQ(1u, hMem->ui32PagesHashed);
    EXPECT_EQ(0, utMemDestroy(hMem));
}

TEST_F(Mem, LimitRefusesAndKeepsCounters)
{
    utMem_o *hMem = Make(0x200000);
    void *p = nullptr;
    uint32_t room = 0x200000 - 3816;
    // With 24 bytes of overhead this request comes to room + 4, four bytes over the limit. The
    // sizes are multiples of 4, so rounding does not blur the boundary.
    int32_t i32Result = utMemAlloc(hMem, 1, room - 24 + 4, &p);
    EXPECT_EQ(UT_MEM_OVER_LIMIT, NumberOf(i32Result));
    EXPECT_EQ(2047u, SequenceOf(i32Result));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(3816u, Stats(hMem).ui32BytesInUse);
    // The refused request still counts as requested: room - 24 + 4 is room - 20. Bytes in use do
    // not move.
    EXPECT_EQ(room - 20, Stats(hMem).ui32BytesRequested);
    ASSERT_EQ(0, utMemAlloc(hMem, 1, room - 24, &p));  // reaches the limit exactly
    EXPECT_EQ(0x200000u, Stats(hMem).ui32BytesInUse);
    // The return value is the room left under the new limit. It is 0 here because 0x200000 bytes
    // are in use, and 0x100000 - 3816 once the block is freed.
    EXPECT_EQ(0, utMemSetLimit(hMem, 0x100000));
    utMemFree(hMem, p);
    EXPECT_EQ(static_cast<int32_t>(0x100000 - 3816), utMemSetLimit(hMem, 0x100000));
    EXPECT_EQ(0, utMemDestroy(hMem));

    utMem_o *hFree = Make(0);
    // An object created with limit 0 has no limit to change, so setting one later is an error.
    EXPECT_EQ(UT_ERR_NO_LIMIT, NumberOf(utMemSetLimit(hFree, 5000)));
    EXPECT_EQ(0, utMemDestroy(hFree));
}

TEST_F(Mem, CreateChecksArguments)
{
    // A bogus non-null value, so that the null check at the end shows that a failed creation
    // clears the handle.
    utMem_o *hMem = reinterpret_cast<utMem_o *>(&ctx);
    auto create = [&](utMem_o **ph, const utUtilities_t *pu, char tag, uint32_t limit, utMemAllocFunc_t pa) {
        return utMemCreate(ph, pu, nullptr, tag, limit, pa, utMemDefaultFree, nullptr, nullptr);
    };
    EXPECT_EQ(UT_ERR_NULL_UTILITIES, NumberOf(create(&hMem, nullptr, 'a', 0, utMemDefaultAlloc)));
    EXPECT_EQ(UT_MEM_NULL_OUT, NumberOf(create(nullptr, &ctx.engine, 'a', 0, utMemDefaultAlloc)));
    EXPECT_EQ(UT_ERR_NULL_FUNCTION, NumberOf(create(&hMem, &ctx.engine, 'a', 0, nullptr)));
    EXPECT_EQ(UT_MEM_BAD_LIMIT, NumberOf(create(&hMem, &ctx.engine, 'a', 1000, utMemDefaultAlloc)));
    EXPECT_EQ(UT_MEM_TAG_INVALID, NumberOf(create(&hMem, &ctx.engine, static_cast<char>(255), 0, utMemDefaultAlloc)));
    // 2000 passes the check that turned 1000 down, but the object needs 3816 bytes for itself, so
    // creation fails on the limit instead.
    EXPECT_EQ(UT_MEM_OVER_LIMIT, NumberOf(create(&hMem, &ctx.engine, 'a', 2000, utMemDefaultAlloc)));
    EXPECT_EQ(nullptr, hMem);
}

TEST_F(Mem, ForeignTagIsRefused)
{
    utMem_o *hA = Make(0, 'a');
    utMem_o *hB = Make(0, 'b');
    void *p = nullptr;
    ASSERT_EQ(0, utMemAlloc(hA, 1, 100, &p));
    // The refusal must leave the block intact, since its real owner frees it right after and gets
    // 100 + 24 bytes.
    EXPECT_EQ(UT_MEM_TAG_INVALID, NumberOf(utMemFree(hB, p)));
    EXPECT_EQ(124, utMemFree(hA, p));
    EXPECT_EQ(0, utMemDestroy(hA));
    EXPECT_EQ(0, utMemDestroy(hB));
}

TEST_F(Mem, DestroyReportsForgottenLargeBlocks)
{
    utMem_o *hMem = Make();
    const uint32_t size = 8;
    ASSERT_EQ(0, utMemPreallocate(hMem, &size, 1));
    void *pLost = nullptr, *pCell = nullptr;
    ASSERT_EQ(0, utMemAlloc(hMem, 1, 100, &pLost));
    ASSERT_EQ(0, utMemAlloc(hMem, 1, 8, &pCell));
    // Destruction returns the bytes of large blocks still in use, 100 + 24. The forgotten 8-byte
    // cell is not part of the sum, as it goes with its page.
    EXPECT_EQ(124, utMemDestroy(hMem));
}

TEST_F(Mem, SemaphoreAppDataAndBadHandles)
{
    utMem_o *hMem = Make();
    utSem_o *hSem = nullptr;
    EXPECT_EQ(0, utMemGetSemaphore(hMem, &hSem));
    EXPECT_EQ(ctx.hSem, hSem);
    int value = 0;
    void *p = nullptr;
    EXPECT_EQ(0, utMemSetAppData(hMem, &value));
    EXPECT_EQ(0, utMemGetAppData(hMem, &p));
    EXPECT_EQ(&value, p);
    EXPECT_EQ('d', utMemGetTag(hMem));
    EXPECT_EQ(0, utMemLock(hMem));
    EXPECT_EQ(0, utMemUnlock(hMem));
    EXPECT_EQ(UT_MEM_NULL_STATS, NumberOf(utMemGetStats(hMem, nullptr)));
    EXPECT_EQ(0, utMemDestroy(hMem));
    EXPECT_EQ(UT_MEM_BAD_HANDLE, NumberOf(utMemAlloc(nullptr, 1, 1, &p)));
}

TEST_F(Mem, FailedLockFailsTheOperation)
{
    utMem_o *hMem = Make();
    void *p = nullptr;
    ctx.lock.failWriteLock = -9;
    int32_t i32Result = utMemAlloc(hMem, 1, 10, &p);
    // Must be cleared before the calls below, which would otherwise run into the injected failure
    // too.
    ctx.lock.failWriteLock = 0;
    EXPECT_EQ(-9, i32Result);
    EXPECT_EQ(nullptr, p);
    // The lock fails before anything is counted. A request refused by the limit, in contrast, does
    // show up in this counter.
    EXPECT_EQ(0u, Stats(hMem).ui32BytesRequested);
    EXPECT_EQ(0, utMemDestroy(hMem));
}

TEST_F(Mem, OverAHeapDrawsEverythingFromIt)
{
    alignas(8) static unsigned char buffer[64 * 1024];
    utHeap_o *hHeap = nullptr;
    ASSERT_EQ(0, utHeapCreate(&hHeap, buffer, sizeof(buffer)));
    utMem_o *hMem = nullptr;
    // With a heap given, both allocation functions may be null.
    ASSERT_EQ(0, utMemCreate(&hMem, &ctx.engine, hHeap, 'h', 0, nullptr, nullptr, nullptr, nullptr));
    // The memory object is registered as a user of the heap, which blocks the heap's destruction
    // until the object is gone.
    EXPECT_EQ(UT_HEAP_IN_USE, NumberOf(utHeapDestroy(hHeap)));
    void *p = nullptr;
    ASSERT_EQ(0, utMemAlloc(hMem, 1, 10, &p));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 8);
    utHeapStats_t heapStats{};
    utHeapGetStats(hHeap, &heapStats);
    EXPECT_EQ(1u, heapStats.ui32Users);
    // The object, its page table and the block just allocated.
    EXPECT_EQ(3u, heapStats.ui32BlocksInUse);
    EXPECT_EQ(36, utMemFree(hMem, p));  // 12 + 24: the heap does the rounding to 8 on its own
    EXPECT_EQ(0, utMemDestroy(hMem));
    utHeapGetStats(hHeap, &heapStats);
    EXPECT_EQ(0u, heapStats.ui32Users);
    EXPECT_EQ(0u, heapStats.ui32BlocksInUse);
    EXPECT_EQ(0, utHeapDestroy(hHeap));
}

TEST_F(Mem, OverAHeapAfterAnOddSizedRequest)
{
    // A 100-byte request first: the memory object and its blocks cut after it must stay 8-aligned.
    alignas(8) static unsigned char buffer[64 * 1024];
    utHeap_o *hHeap = nullptr;
    ASSERT_EQ(0, utHeapCreate(&hHeap, buffer, sizeof(buffer)));
    void *pOdd = nullptr;
    ASSERT_EQ(0, utHeapAlloc(hHeap, 100, &pOdd));
    utMem_o *hMem = nullptr;
    ASSERT_EQ(0, utMemCreate(&hMem, &ctx.engine, hHeap, 'h', 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(hMem) % 8);
    void *pLarge = nullptr;
    // Larger than the biggest cell request, so it has to be a large block, and 8-byte alignment is
    // expected of it. The small request below is held to 4 bytes.
    ASSERT_EQ(0, utMemAlloc(hMem, 1, UT_MEM_MAX_CELL_REQUEST + 13, &pLarge));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pLarge) % 8);
    void *pSmall = nullptr;
    ASSERT_EQ(0, utMemAlloc(hMem, 1, 12, &pSmall));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pSmall) % 4);
    EXPECT_GT(utMemFree(hMem, pSmall), 0);
    EXPECT_GT(utMemFree(hMem, pLarge), 0);
    EXPECT_EQ(0, utMemDestroy(hMem));
    // The first request came straight from the heap and not through the memory object, so it must
    // be returned there before the heap can be destroyed.
    EXPECT_EQ(0, utHeapFree(hHeap, pOdd));
    EXPECT_EQ(0, utHeapDestroy(hHeap));
}

}  // namespace
