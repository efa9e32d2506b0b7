// Lists: indices, growth, insertion, copies, removal, destruction, cull, sort, search and cursor.
#include <string.h>

#include <algorithm>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testsem.h"
#include "utlist.h"

using namespace qvut_test;

namespace {

// The list stores int items and is created without callbacks, so the default copying and freeing
// apply. TearDown destroys it with whatever it still holds; a test that takes items out has to
// free them through ctx.hMem.
class List : public ::testing::Test {
protected:
    TestContext ctx;
    utList_o *hList = nullptr;

    void SetUp() override { ASSERT_EQ(0, utListCreate(&hList, &ctx.engine, 0, sizeof(int), nullptr, nullptr, nullptr, nullptr, nullptr)); }
    void TearDown() override { EXPECT_EQ(0, utListDestroy(hList)); }

    // Appends, since index -1 means behind the last item. A failed ASSERT leaves only this helper,
    // not the calling test.
    void Fill(std::vector<int> values)
    {
        for (int v : values) {
            ASSERT_GT(utListInsertItem(hList, -1, &v), 0);
        }
    }
    // Reads by index from 1 to the size, because list indices start at 1, and checks that each
    // read returns the index it was asked for.
    std::vector<int> Values()
    {
        std::vector<int> out;
        for (int i = 1; i <= utListSize(hList); ++i) {
            void *p = nullptr;
            EXPECT_EQ(i, utListGetItem(hList, i, &p));
            out.push_back(*static_cast<int *>(p));
        }
        return out;
    }
};

TEST_F(List, GrowsBy2_4_8_16_32_32)
{
    std::vector<int> capacities;
    int value = 0;
    // 94 items fill the last step exactly: the capacity grows on inserts 1, 3, 7, 15, 31 and 63.
    for (int i = 0; i < 94; ++i) {
        int before = hList->i32Capacity;
        ASSERT_EQ(i + 1, utListInsertItem(hList, -1, &value));
        if (hList->i32Capacity != before) {
            capacities.push_back(hList->i32Capacity);
        }
    }
    EXPECT_EQ((std::vector<int>{2, 6, 14, 30, 62, 94}), capacities);
}

TEST_F(List, InsertAtBothEndsAndInvalidIndices)
{
    Fill({1, 2, 3});
    int v = 4;
    EXPECT_EQ(4, utListInsertItem(hList, -1, &v));
    v = 0;
    EXPECT_EQ(1, utListInsertItem(hList, 1, &v));
    v = 9;
    // A negative insert index maps to size + 2 + index: with 5 items, -6 gives 1, the front, just
    // as -1 gives 6, the place behind the last item.
    EXPECT_EQ(1, utListInsertItem(hList, -6, &v));
    EXPECT_EQ((std::vector<int>{9, 0, 1, 2, 3, 4}), Values());
    int32_t i32Result = utListInsertItem(hList, 0, &v);
    EXPECT_EQ(UT_LIST_BAD_INDEX, NumberOf(i32Result));
    EXPECT_EQ("Invalid index 0. List size=6", NewestMessage(ctx.hErr));
    // With 6 items, 7 would still append, so 8 is the first index out of range. The refused call
    // must not keep the address of v, which the list could not free.
    EXPECT_EQ(UT_LIST_BAD_INDEX, NumberOf(utListInsertHandle(hList, 8, &v)));
    EXPECT_EQ("Invalid index 8. List size=6", NewestMessage(ctx.hErr));
    EXPECT_EQ(6, utListSize(hList));
}

TEST_F(List, GetItemCountsNegativeIndicesFromTheEnd)
{
    Fill({10, 20, 30});
    void *p = nullptr;
    // For reading, -1 is the last item itself: size + 1 + index, so -1 gives 3 and -3 gives 1.
    // This is one less than the same index means for an insert.
    EXPECT_EQ(3, utListGetItem(hList, -1, &p));
    EXPECT_EQ(30, *static_cast<int *>(p));
    EXPECT_EQ(1, utListGetItem(hList, -3, &p));
    EXPECT_EQ(10, *static_cast<int *>(p));
    // Reading past the end leaves the error list as it was, while an index too far below zero adds
    // a message.
    int before = utErrGetCount(ctx.hErr);
    int32_t i32Result = utListGetItem(hList, 4, &p);
    EXPECT_EQ(2047u, SequenceOf(i32Result));  // "item > size" is not recorded
    EXPECT_EQ(before, utErrGetCount(ctx.hErr));
    EXPECT_EQ(UT_LIST_PAST_END, utListTryGetItem(hList, 4, &p));
    EXPECT_EQ(UT_LIST_BAD_INDEX, NumberOf(utListGetItem(hList, -4, &p)));
    EXPECT_EQ("Invalid index -4. List size=3", NewestMessage(ctx.hErr));
}

TEST_F(List, RemoveHandsTheItemOut)
{
    Fill({1, 2, 3});
    void *p = nullptr;
    EXPECT_EQ(2, utListRemoveItem(hList, 2, &p));
    EXPECT_EQ(2, *static_cast<int *>(p));
    // A removed item belongs to the caller, who must free it through the memory object that the
    // list took it from.
    EXPECT_GT(utMemFree(ctx.hMem, p), 0);
    EXPECT_EQ((std::vector<int>{1, 3}), Values());
    // Unlike a read, a removal past the end is recorded as an error.
    EXPECT_EQ(UT_LIST_BAD_INDEX, NumberOf(utListRemoveItem(hList, 3, &p)));
    EXPECT_EQ("Bad List Index: 3 List Size=2", NewestMessage(ctx.hErr));
}

TEST_F(List, DestroyItemsChecksTheRange)
{
    Fill({1, 2, 3});
    // The arguments are the first index and a count: three items from index 2 would reach index 4
    // in a list of 3. The whole request is refused and nothing is destroyed.
    EXPECT_EQ(UT_LIST_BAD_INDEX, NumberOf(utListDestroyItems(hList, 2, 3)));
    EXPECT_EQ("Incorrect or Out of Range List Index: 2 List Size=3", NewestMessage(ctx.hErr));
    EXPECT_EQ(UT_LIST_BAD_INDEX, NumberOf(utListDestroyItems(hList, 1, -1)));
    // A count of zero succeeds even with an index out of range.
    EXPECT_EQ(0, utListDestroyItems(hList, 9, 0));
    EXPECT_EQ(1, utListDestroyItems(hList, 2, 2));
    EXPECT_EQ((std::vector<int>{1}), Values());
}

// Item value for which DestroyUnless refuses to free; -1 matches none of the values used here.
int g_failOn = -1;
int DestroyUnless(utList_o *, utMem_o *hMem, void *pItem, void *)
{
    // Returns before the free, so the refused item is still allocated and may stay in the list.
    if (*static_cast<int *>(pItem) == g_failOn) {
        return -11;
    }
    return utMemFree(hMem, pItem) < 0 ? -12 : 0;
}

TEST_F(List, AFailedReleaseLeavesNoFreedItemReachable)
{
    utList_o *hOwn = nullptr;
    ASSERT_EQ(0, utListCreate(&hOwn, &ctx.engine, 0, sizeof(int), nullptr, nullptr, nullptr, nullptr, DestroyUnless));
    for (int v : {1, 2, 3, 4}) {
        utListInsertItem(hOwn, -1, &v);
    }
    g_failOn = 3;
    // Items 1 and 2 are released, 3 fails and 4 is not reached. The list must close the gap over
    // the freed slots, so that 3 becomes index 1.
    EXPECT_LT(utListDestroyItems(hOwn, 1, 4), 0);
    ASSERT_EQ(2, utListSize(hOwn));  // 1 and 2 are gone, 3 failed and stays with 4
    void *p = nullptr;
    utListGetItem(hOwn, 1, &p);
    EXPECT_EQ(3, *static_cast<int *>(p));
    // Must be reset before the list is destroyed, or item 3 would fail to be released again.
    g_failOn = -1;
    EXPECT_EQ(0, utListDestroy(hOwn));
}

// A nonzero result marks the item for removal.
int IsOdd(utList_o *, void *pItem, void *, void *)
{
    return *static_cast<int *>(pItem) % 2;
}

TEST_F(List, CullKeepsTheOrder)
{
    Fill({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(3, utListCull(hList, IsOdd, nullptr));
    EXPECT_EQ((std::vector<int>{2, 4, 6}), Values());
}

int CompareInts(const void *pa, const void *pb)
{
    // The sort passes pointers to the slots of the item array, and each slot holds a pointer to an
    // int, hence the double dereference.
    int a = **static_cast<int *const *>(pa);
    int b = **static_cast<int *const *>(pb);
    // Gives 1, 0 or -1 without subtracting the values, which could overflow for ints far apart.
    return (a > b) - (a < b);
}

TEST_F(List, SortAndReverse)
{
    Fill({5, 1, 4, 2, 3});
    EXPECT_EQ(0, utListSort(hList, CompareInts));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), Values());
    EXPECT_EQ(0, utListReverse(hList));
    EXPECT_EQ((std::vector<int>{5, 4, 3, 2, 1}), Values());
}

int Equals(utList_o *, const void *pItem, const void *pKey, void *)
{
    return *static_cast<const int *>(pItem) == *static_cast<const int *>(pKey);
}

TEST_F(List, FindItemAndHandle)
{
    int key = 7;
    // On an empty list, starting at 1 is allowed and finds nothing; starting at 2 is already an
    // invalid index.
    EXPECT_EQ(0, utListFindItem(hList, 1, &key, Equals));
    EXPECT_EQ(UT_LIST_BAD_INDEX, NumberOf(utListFindItem(hList, 2, &key, Equals)));
    Fill({7, 8, 7});
    EXPECT_EQ(1, utListFindItem(hList, 1, &key, Equals));
    // The search includes its start index and goes forward, so from 2 it passes the 8 and finds
    // the second 7 at index 3.
    EXPECT_EQ(3, utListFindItem(hList, 2, &key, Equals));
    key = 9;
    EXPECT_EQ(0, utListFindItem(hList, 1, &key, Equals));
    void *p = nullptr;
    utListGetItem(hList, 2, &p);
    // Looks for the stored pointer itself and not for an equal value.
    EXPECT_EQ(2, utListFindHandle(hList, p));
    EXPECT_EQ(0, utListFindHandle(hList, &key));
}

// The item array of an unlocked list is the list's own, in order; a locked list gives its count only.
TEST(ListItems, ViewOfAnUnlockedListOnly)
{
    TestContext ctx(0, true, false);
    utList_o *hList = nullptr;
    ASSERT_EQ(0, utListCreate(&hList, &ctx.engine, 0, sizeof(int), nullptr, nullptr, nullptr, nullptr, nullptr));
    // Any non-null value would do here; it shows that the call on an empty list sets the pointer
    // to null.
    void *const *ppItems = reinterpret_cast<void *const *>(&hList);
    EXPECT_EQ(0, utListGetItems(hList, &ppItems));
    EXPECT_EQ(nullptr, ppItems);
    for (int v : {4, 5, 6}) {
        ASSERT_GT(utListInsertItem(hList, -1, &v), 0);
    }
    ASSERT_EQ(3, utListGetItems(hList, &ppItems));
    for (int32_t i = 0; i < 3; ++i) {
        void *p = nullptr;
        ASSERT_EQ(i + 1, utListGetItem(hList, i + 1, &p));
        // The array counts from 0 and the list from 1, so slot i is item i + 1, and both give the
        // same pointer.
        EXPECT_EQ(p, ppItems[i]);
        EXPECT_EQ(4 + i, *static_cast<int *>(ppItems[i]));
    }
    EXPECT_EQ(UT_LIST_NULL_ITEM, NumberOf(utListGetItems(hList, nullptr)));
    utList_o fake{};
    EXPECT_EQ(UT_LIST_BAD_HANDLE, NumberOf(utListGetItems(&fake, &ppItems)));
    EXPECT_EQ(0, utListDestroy(hList));

    // The same call on a list whose context has locking: the count is still returned, but the
    // array is withheld.
    TestContext locked;
    ASSERT_EQ(0, utListCreate(&hList, &locked.engine, 0, sizeof(int), nullptr, nullptr, nullptr, nullptr, nullptr));
    int v = 1;
    ASSERT_GT(utListInsertItem(hList, -1, &v), 0);
    EXPECT_EQ(1, utListGetItems(hList, &ppItems));
    EXPECT_EQ(nullptr, ppItems);
    EXPECT_EQ(0, utListDestroy(hList));
}

TEST_F(List, CursorAndReadItems)
{
    Fill({1, 2, 3, 4});
    EXPECT_EQ(2, utListSetCursor(hList, 2));
    EXPECT_EQ(2, utListGetCursor(hList));
    int out[4] = {};
    // Copies items 2 and 3 and moves the cursor on to 4.
    EXPECT_EQ(2, utListReadItems(hList, 2, out));
    EXPECT_EQ(2, out[0]);
    EXPECT_EQ(3, out[1]);
    // Five items are asked for but only item 4 is left, so one is copied and the cursor ends at 5,
    // one past the last item.
    EXPECT_EQ(1, utListReadItems(hList, 5, out));
    EXPECT_EQ(4, out[0]);
    // The cursor may reach 5 by reading, but it cannot be set there.
    EXPECT_EQ(UT_LIST_BAD_INDEX, NumberOf(utListSetCursor(hList, 5)));
    EXPECT_EQ(5, utListGetCursor(hList));
}

TEST_F(List, InsertItemCopiesItemSizeBytes)
{
    utList_o *hWide = nullptr;
    ASSERT_EQ(0, utListCreate(&hWide, &ctx.engine, 0, 16, nullptr, nullptr, nullptr, nullptr, nullptr));
    unsigned char item[16];
    for (int i = 0; i < 16; ++i) {
        // Sixteen different nonzero bytes, so a copy that stops short or shifts the data is
        // noticed.
        item[i] = static_cast<unsigned char>(i + 1);
    }
    EXPECT_EQ(1, utListInsertItem(hWide, 1, item));
    void *p = nullptr;
    utListGetItem(hWide, 1, &p);
    // The list must hold its own copy, because the caller's array is a local variable.
    EXPECT_NE(static_cast<void *>(item), p);
    EXPECT_EQ(0, memcmp(item, p, 16));
    EXPECT_EQ(16, utListGetItemSize(hWide, 1));
    EXPECT_EQ(16, utListGetTotalSize(hWide));
    EXPECT_EQ(UT_LIST_NULL_ITEM, NumberOf(utListInsertItem(hWide, 1, nullptr)));
    EXPECT_EQ(0, utListDestroy(hWide));
}

TEST_F(List, ClearForgetsWithoutFreeing)
{
    Fill({1, 2});
    void *p1 = nullptr, *p2 = nullptr;
    // The pointers are fetched before the clear, since afterwards the list no longer leads to
    // them.
    utListGetItem(hList, 1, &p1);
    utListGetItem(hList, 2, &p2);
    EXPECT_EQ(2, utListClear(hList));
    EXPECT_EQ(0, utListSize(hList));
    EXPECT_GT(utMemFree(ctx.hMem, p1), 0);  // still allocated: the caller frees them
    EXPECT_GT(utMemFree(ctx.hMem, p2), 0);
}

TEST_F(List, CopyMakesCopiesAndInsertListSharesPointers)
{
    Fill({1, 2, 3});
    utList_o *hCopy = nullptr;
    // hCopy is null here, so the call creates the target list; the second call below finds an
    // existing one.
    EXPECT_EQ(3, utListCopy(hList, &hCopy, &ctx.engine));
    void *pa = nullptr, *pb = nullptr;
    utListGetItem(hList, 1, &pa);
    utListGetItem(hCopy, 1, &pb);
    EXPECT_NE(pa, pb);
    EXPECT_EQ(*static_cast<int *>(pa), *static_cast<int *>(pb));
    EXPECT_EQ(3, utListCopy(hList, &hCopy, &ctx.engine));  // an existing target is cleared first...
    EXPECT_GT(utMemFree(ctx.hMem, pb), 0);                       // ...without freeing its items
    EXPECT_EQ(UT_LIST_NULL_TARGET, NumberOf(utListCopy(hList, nullptr, &ctx.engine)));

    utList_o *hShared = nullptr;
    ASSERT_EQ(0, utListCreate(&hShared, &ctx.engine, 0, sizeof(int), nullptr, nullptr, nullptr, nullptr, nullptr));
    int v = 0;
    utListInsertItem(hShared, -1, &v);
    v = 9;
    utListInsertItem(hShared, -1, &v);
    // Inserts the three pointers in front of item 2 of {0, 9} and returns the new size, 5.
    EXPECT_EQ(5, utListInsertList(hShared, hCopy, 2));
    std::vector<int> values;
    for (int i = 1; i <= 5; ++i) {
        void *p = nullptr;
        utListGetItem(hShared, i, &p);
        values.push_back(*static_cast<int *>(p));
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 9}), values);
    // Both lists hold the same three pointers. Without this clear, destroying the two lists would
    // free each item twice.
    EXPECT_EQ(3, utListClear(hCopy));  // hShared owns them now
    EXPECT_EQ(0, utListDestroy(hCopy));
    EXPECT_EQ(0, utListDestroy(hShared));
}

TEST_F(List, ListsOntoThemselves)
{
    // Inserting a list into itself takes its original items once, wherever it is inserted.
    struct Case {
        int32_t index;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {1, {1, 2, 3, 1, 2, 3}},
        {2, {1, 1, 2, 3, 2, 3}},
        {4, {1, 2, 3, 1, 2, 3}},
        {-1, {1, 2, 3, 1, 2, 3}},
        {-2, {1, 2, 1, 2, 3, 3}},
    };
    // Index 4 and -1 both append to the three items, while -2 maps to 3 + 2 - 2 = 3 and inserts in
    // front of the last one. Each round ends with an empty list, so the next starts from the same
    // three items.
    for (const Case &c : cases) {
        Fill({1, 2, 3});
        EXPECT_EQ(6, utListInsertList(hList, hList, c.index)) << "index " << c.index;
        EXPECT_EQ(c.expected, Values()) << "index " << c.index;
        // Each item is held twice now: hand the second slots back before freeing.
        std::vector<void *> items;
        for (int i = 1; i <= 6; ++i) {
            void *p = nullptr;
            utListGetItem(hList, i, &p);
            items.push_back(p);
        }
        // The six slots hold three pointers, two slots each, so the list may not free them itself;
        // it forgets them, and each pointer is then freed once.
        EXPECT_EQ(6, utListClear(hList));
        // std::unique drops only equal neighbours, so the pointers have to be sorted first.
        std::sort(items.begin(), items.end());
        items.erase(std::unique(items.begin(), items.end()), items.end());
        EXPECT_EQ(3u, items.size());
        for (void *p : items) {
            EXPECT_GT(utMemFree(ctx.hMem, p), 0);
        }
    }

    // Copying a list onto itself leaves it as it was.
    Fill({4, 5});
    utList_o *hSame = hList;
    // Source and target are the same list. Clearing the target first, as for other existing
    // targets, would lose the items to be copied.
    EXPECT_EQ(2, utListCopy(hList, &hSame, &ctx.engine));
    EXPECT_EQ(hList, hSame);
    EXPECT_EQ((std::vector<int>{4, 5}), Values());
}

TEST_F(List, ResetFreesItemsAndInfoReportsFields)
{
    Fill({1, 2, 3});
    utListSetUserValue(hList, 42);
    utListInfo_t info{};
    EXPECT_EQ(0, utListGetInfo(hList, &info));
    // Three inserts have grown the capacity to 2 and then to 6.
    EXPECT_EQ(6, info.i32Capacity);
    EXPECT_EQ(3, info.i32Count);
    EXPECT_EQ(1, info.i32BaseIndex);
    EXPECT_EQ(-1, info.ai32Reserved[0]);
    EXPECT_EQ(42, info.i32UserValue);
    // The second argument sets a new item size, which the list then reports even though it is
    // empty.
    EXPECT_EQ(0, utListReset(hList, 8, nullptr, nullptr));
    EXPECT_EQ(0, utListSize(hList));
    EXPECT_EQ(8, utListGetItemSize(hList, 1));
    EXPECT_EQ(UT_LIST_NULL_INFO, NumberOf(utListGetInfo(hList, nullptr)));
}

TEST_F(List, HandlesAreValidated)
{
    // The literal is unsigned and above the int32_t range, so it needs the cast to compare with
    // the negative result.
    EXPECT_EQ(static_cast<int32_t>(0xD800BD00), utListValidate(nullptr));
    EXPECT_EQ(static_cast<int32_t>(0xD800BD00), utListSize(nullptr));
    utList_o fake{};
    EXPECT_EQ(UT_LIST_BAD_HANDLE, NumberOf(utListSize(&fake)));
    EXPECT_EQ(0, utListLock(hList));
    // Called while this thread holds the lock, so it must return and not wait for itself.
    EXPECT_EQ(0, utListSize(hList));
    EXPECT_EQ(0, utListUnlock(hList));
}

TEST_F(List, ProcessStopsAtTheFirstFailure)
{
    Fill({1, 2, 3});
    auto fn = [](utList_o *, void *pItem, void *pArg, void *) -> int {
        // A lambda that captures nothing converts to a plain function pointer, so the sum has to
        // travel through the argument pointer.
        int &sum = *static_cast<int *>(pArg);
        sum += *static_cast<int *>(pItem);
        return *static_cast<int *>(pItem) == 2 ? -5 : 0;
    };
    int sum = 0;
    EXPECT_LT(utListProcess(hList, fn, &sum), 0);
    // 1 + 2 = 3: the failing item is still added, and item 3 is never visited, which would have
    // made it 6.
    EXPECT_EQ(3, sum);
    EXPECT_EQ("Error in process function", NewestMessage(ctx.hErr));
}

}  // namespace

namespace {

// Several threads share one list, its memory object and error list through the test semaphore.
TEST(ListThreads, ConcurrentInsertsAndReadsStayConsistent)
{
    TestContext ctx(0x200000);
    utList_o *hList = nullptr;
    ASSERT_EQ(0, utListCreate(&hList, &ctx.engine, 0, sizeof(int), nullptr, nullptr, nullptr, nullptr, nullptr));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run. The list is
        // captured by reference and outlives them, since they are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                int v = t * 1000 + i;
                // Alternates between the end and the front, so the threads also compete while
                // stored items are being shifted.
                EXPECT_GT(utListInsertItem(hList, (i % 2) ? 1 : -1, &v), 0);
                void *p = nullptr;
                // Nothing is removed during the run, so after its own insert each thread must find
                // a last item, though it may be another thread's.
                EXPECT_GT(utListGetItem(hList, -1, &p), 0);
                utListGetItem(hList, 0, &p);  // a recorded failure from every thread
            }
        });
    }
    for (auto &th : threads) {
        // All threads must be finished before the size is checked and the list destroyed; 4
        // threads with 200 inserts each give 800 if none was lost.
        th.join();
    }
    EXPECT_EQ(800, utListSize(hList));
    EXPECT_EQ(0, utListDestroy(hList));
}

}  // namespace
