// Semaphore objects: forwarding to the owner's functions, the object lock, failures and creation checks.
#include <string.h>

#include <gtest/gtest.h>

#include "testsem.h"

using namespace qvut_test;

namespace {

// Drives semaphore objects over the test lock and checks what reaches the lock, what comes back
// and what is traced. Several tests create their own semaphore on a separate lock, so that
// injected failures stay away from the one guarding the context's error list. Failures are
// injected through fields of the lock and must be cleared before later calls. Where a lock is
// expected to be released, its call counts are compared at the end.
TEST(Sem, NullSemaphoreLocksNothing)
{
    // 1 means there was nothing to lock. It differs from 0 for a lock really taken and from the
    // negative error codes.
    EXPECT_EQ(1, utSemReadLock(nullptr));
    EXPECT_EQ(1, utSemWriteLock(nullptr));
    EXPECT_EQ(1, utSemReadUnlock(nullptr));
    EXPECT_EQ(1, utSemWriteUnlock(nullptr));
    EXPECT_EQ(1, utSemObjectLock(nullptr));
    EXPECT_EQ(1, utSemObjectUnlock(nullptr));
}

TEST(Sem, ObjectLockRecordsTheOwnerValue)
{
    TestContext ctx;
    EXPECT_EQ(0, utSemObjectLock(ctx.hSem));
    uintptr_t self = 0;
    GetThreadId(&self);
    // The context's semaphore has id size 0, so the slot value itself is stored as the owner.
    EXPECT_EQ(self, ctx.hSem->owner);
    EXPECT_EQ(0, utSemObjectLock(ctx.hSem));  // re-entrant
    EXPECT_EQ(0, utSemReadLock(ctx.hSem));    // the holder may read
    EXPECT_EQ(0, utSemReadUnlock(ctx.hSem));
    // Two takes need two releases. The context's destructor checks that the counts match.
    EXPECT_EQ(0, utSemObjectUnlock(ctx.hSem));
    EXPECT_EQ(0, utSemObjectUnlock(ctx.hSem));
}

unsigned char g_id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// Hands out the address of the id and not the id itself, for semaphores created with a non-zero id
// size.
int GetIdBytes(uintptr_t *pSlot)
{
    *pSlot = reinterpret_cast<uintptr_t>(g_id);
    return 0;
}

TEST(Sem, ObjectLockCopiesIdBytes)
{
    TestContext ctx(0, false, false);
    TestLock lock;
    utSem_o *hSem = nullptr;
    // The 8 is the id size: the slot is then treated as a pointer to 8 bytes, which are copied.
    ASSERT_EQ(0, utSemCreate(&hSem, &ctx.base, &lock, 8, nullptr, ReadLock, WriteLock, ReadUnlock, WriteUnlock,
                             GetIdBytes, CheckThreadId));
    EXPECT_EQ(0, utSemObjectLock(hSem));
    EXPECT_EQ(0, memcmp(g_id, reinterpret_cast<void *>(hSem->owner), 8));
    // Equal bytes at a different address show that the owner is a copy and does not depend on the
    // callback's buffer.
    EXPECT_NE(reinterpret_cast<uintptr_t>(g_id), hSem->owner);
    EXPECT_EQ(0, utSemObjectUnlock(hSem));
    EXPECT_EQ(0, utSemDestroy(hSem));
    EXPECT_TRUE(lock.Balanced());
}

TEST(Sem, CallbackFailuresAreTracedAndReturned)
{
    TestContext ctx;
    // A semaphore whose own context holds the engine's error list.
    TestLock lock;
    // The context's base utilities have no error list. A copy gets one, so the original used by
    // the context stays as it was.
    utUtilities_t withList = ctx.base;
    withList.hErrList = ctx.hErr;
    utSem_o *hSem = nullptr;
    ASSERT_EQ(0, utSemCreate(&hSem, &withList, &lock, 0, nullptr, ReadLock, WriteLock, ReadUnlock, WriteUnlock,
                             GetThreadId, CheckThreadId));
    lock.failReadLock = -5;
    int32_t i32Result = utSemReadLock(hSem);
    // Reset before the message is read, and so that the rest of the test starts with a working
    // lock.
    lock.failReadLock = 0;
    EXPECT_LT(i32Result, 0);
    EXPECT_EQ("Error in semaphore ReadLock callback", NewestMessage(ctx.hErr));

    ASSERT_EQ(0, utSemObjectLock(hSem));
    lock.failWriteUnlock = -6;
    i32Result = utSemObjectUnlock(hSem);
    lock.failWriteUnlock = 0;
    EXPECT_LT(i32Result, 0);  // a failed release is reported, not taken for success
    EXPECT_EQ("Error in semaphore unlock callback", NewestMessage(ctx.hErr));
    // The failing unlock was already counted, so resetting the depth is enough and the counters
    // need no repair.
    lock.writeDepth = 0;  // the injected failure left the test lock held

    lock.failWriteLock = -7;
    EXPECT_LT(utSemObjectLock(hSem), 0);
    lock.failWriteLock = 0;
    EXPECT_EQ(0, utSemDestroy(hSem));
}

int FailThreadId(uintptr_t *)
{
    return -4;
}

TEST(Sem, GetThreadIdFailureReleasesTheLock)
{
    TestContext ctx;
    TestLock lock;
    utUtilities_t withList = ctx.base;
    withList.hErrList = ctx.hErr;
    utSem_o *hSem = nullptr;
    ASSERT_EQ(0, utSemCreate(&hSem, &withList, &lock, 0, nullptr, ReadLock, WriteLock, ReadUnlock, WriteUnlock,
                             FailThreadId, CheckThreadId));
    // The write lock is taken first and the thread id asked for afterwards. When that fails the
    // lock has to be given back, or other threads would wait for ever; the balance check below
    // proves it.
    EXPECT_LT(utSemObjectLock(hSem), 0);
    EXPECT_EQ("Error in GetThreadID callback", NewestMessage(ctx.hErr));
    EXPECT_TRUE(lock.Balanced());
    EXPECT_EQ(0, utSemDestroy(hSem));
}

TEST(Sem, CreateChecksEveryFunction)
{
    TestContext ctx;
    TestLock lock;
    utUtilities_t withList = ctx.base;
    withList.hErrList = ctx.hErr;
    utSem_o *hSem = nullptr;
    // A missing callback is found at creation and not at the first lock.
    EXPECT_EQ(UT_SEM_NO_CHECK_THREAD_ID,
              NumberOf(utSemCreate(&hSem, &withList, &lock, 0, nullptr, ReadLock, WriteLock, ReadUnlock, WriteUnlock,
                                   GetThreadId, nullptr)));
    EXPECT_EQ("CheckThreadID callback is NULL", NewestMessage(ctx.hErr));
    EXPECT_EQ(UT_SEM_NO_READ_LOCK, NumberOf(utSemCreate(&hSem, &withList, &lock, 0, nullptr, nullptr, WriteLock,
                                                        ReadUnlock, WriteUnlock, GetThreadId, CheckThreadId)));
    EXPECT_EQ(UT_SEM_BAD_HANDLE, NumberOf(utSemCreate(nullptr, &withList, &lock, 0, nullptr, ReadLock, WriteLock,
                                                      ReadUnlock, WriteUnlock, GetThreadId, CheckThreadId)));
    // Without utilities there is no error list to write to, so the return code is the sole report.
    EXPECT_EQ(UT_ERR_NULL_UTILITIES, NumberOf(utSemCreate(&hSem, nullptr, &lock, 0, nullptr, ReadLock, WriteLock,
                                                          ReadUnlock, WriteUnlock, GetThreadId, CheckThreadId)));
    // None of the failed creations may leave a handle behind.
    EXPECT_EQ(nullptr, hSem);
    EXPECT_EQ(UT_SEM_BAD_HANDLE, NumberOf(utSemDestroy(nullptr)));
}

TEST(Sem, DestroyDetachesItFromTheMemoryObject)
{
    // No context semaphore is made, so the base memory object starts without one and the test can
    // attach its own.
    TestContext ctx(0, false, false);
    TestLock lock;
    utSem_o *hSem = nullptr;
    ASSERT_EQ(0, utSemCreate(&hSem, &ctx.base, &lock, 0, nullptr, ReadLock, WriteLock, ReadUnlock, WriteUnlock,
                             GetThreadId, CheckThreadId));
    ASSERT_EQ(0, utMemSetSemaphore(ctx.hBaseMem, hSem));
    EXPECT_EQ(0, utSemDestroy(hSem));
    // Starts as the stale handle, so that null afterwards proves the memory object dropped its
    // reference.
    utSem_o *hAfter = hSem;
    EXPECT_EQ(0, utMemGetSemaphore(ctx.hBaseMem, &hAfter));
    EXPECT_EQ(nullptr, hAfter);
    EXPECT_TRUE(lock.Balanced());
}

}  // namespace
