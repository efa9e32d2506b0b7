// Test semaphore and test context.
#include "testsem.h"

#include <pthread.h>

#include <string>

#include <gtest/gtest.h>

namespace qvut_test {

// Implements the lock callbacks that the tests plug into semaphore objects, and the context that
// sets up the objects under test. The callbacks share one TestLock, whose mutex protects its
// fields and whose condition variable wakes waiting readers and writers. Takes and releases are
// counted so that a test can prove they match. The context builds its objects from the base memory
// upwards and tears them down in reverse. Small helpers pull fields out of error codes.
static TestLock &LockOf(void *pLockData)
{
    return *static_cast<TestLock *>(pLockData);
}

bool TestLock::Balanced()
{
    std::lock_guard<std::mutex> guard(mutex);
    int held = 0;
    // Entries stay in the map with count 0 after a release, so the counts are summed instead of
    // testing for an empty map.
    for (auto &entry : readers) {
        held += entry.second;
    }
    return writeDepth == 0 && writerReads == 0 && held == 0 && readLocks == readUnlocks && writeLocks == writeUnlocks;
}

int ReadLock(utSem_o *, void *pLockData, void *)
{
    TestLock &l = LockOf(pLockData);
    std::unique_lock<std::mutex> guard(l.mutex);
    // An injected failure returns before the call is counted, so no release is owed for it.
    if (l.failReadLock != 0) {
        return l.failReadLock;
    }
    ++l.readLocks;
    std::thread::id self = std::this_thread::get_id();
    // The thread holding the write lock would wait for itself below. Its reads are counted apart,
    // which lets ReadUnlock tell them from ordinary ones.
    if (l.writeDepth > 0 && l.writer == self) {
        ++l.writerReads;
        return 0;
    }
    l.changed.wait(guard, [&] { return l.writeDepth == 0; });
    ++l.readers[self];
    return 0;
}

int WriteLock(utSem_o *, void *pLockData, void *)
{
    TestLock &l = LockOf(pLockData);
    std::unique_lock<std::mutex> guard(l.mutex);
    if (l.failWriteLock != 0) {
        return l.failWriteLock;
    }
    std::thread::id self = std::this_thread::get_id();
    if (l.writeDepth > 0 && l.writer == self) {
        ++l.writeLocks;
        ++l.writeDepth;
        return 0;
    }
    auto own = l.readers.find(self);
    // A thread that waits for the readers to leave while being one of them never wakes up. The
    // attempt is recorded and refused, and the context's destructor reports it.
    if (own != l.readers.end() && own->second > 0) {
        l.upgradeAttempted = true;  // would deadlock a readers-writer lock
        return -77;
    }
    ++l.writeLocks;
    // Waits until there is neither a writer nor a reader. The mutex is released during the wait,
    // so other threads can unlock.
    l.changed.wait(guard, [&] {
        int held = 0;
        for (auto &entry : l.readers) {
            held += entry.second;
        }
        return l.writeDepth == 0 && held == 0;
    });
    l.writer = self;
    l.writeDepth = 1;
    return 0;
}

int ReadUnlock(utSem_o *, void *pLockData, void *)
{
    TestLock &l = LockOf(pLockData);
    std::lock_guard<std::mutex> guard(l.mutex);
    ++l.readUnlocks;
    std::thread::id self = std::this_thread::get_id();
    // Reads taken under the write lock are given back first. Otherwise the thread must have an
    // entry with a positive count.
    if (l.writeDepth > 0 && l.writer == self && l.writerReads > 0) {
        --l.writerReads;
    } else {
        auto own = l.readers.find(self);
        if (own == l.readers.end() || own->second == 0) {
            ADD_FAILURE() << "read unlock without read lock";
            return -78;
        }
        --own->second;
    }
    // Readers and writers wait on the same condition variable, so all are woken and test their own
    // condition again.
    l.changed.notify_all();
    return 0;
}

int WriteUnlock(utSem_o *, void *pLockData, void *)
{
    TestLock &l = LockOf(pLockData);
    std::lock_guard<std::mutex> guard(l.mutex);
    ++l.writeUnlocks;
    if (l.failWriteUnlock != 0) {
        return l.failWriteUnlock;  // the lock stays released for the test's sake
    }
    if (l.writeDepth == 0 || l.writer != std::this_thread::get_id()) {
        ADD_FAILURE() << "write unlock without write lock";
        return -79;
    }
    // Nested takes just lower the depth. At 0 the writer is cleared and the waiting threads are
    // woken.
    if (--l.writeDepth == 0) {
        l.writer = std::thread::id();
        l.changed.notify_all();
    }
    return 0;
}

int GetThreadId(uintptr_t *pSlot)
{
    *pSlot = static_cast<uintptr_t>(pthread_self());
    return 0;
}

int CheckThreadId(uintptr_t)
{
    return 0;
}

TestContext::TestContext(uint32_t ui32Limit, bool bWithErrList, bool bWithSem)
{
    EXPECT_EQ(0, utMemCreate(&hBaseMem, &base, nullptr, 1, 0, utMemDefaultAlloc, utMemDefaultFree, nullptr, nullptr));
    // Set after creation, since the base object cannot take its own memory from itself. The
    // semaphore created next allocates from it.
    base.hMem = hBaseMem;
    if (bWithSem) {
        EXPECT_EQ(0, utSemCreate(&hSem, &base, &lock, 0, nullptr, ReadLock, WriteLock, ReadUnlock, WriteUnlock,
                                 GetThreadId, CheckThreadId));
    }
    // Must come before the engine's memory object and error list are created, so that both are
    // guarded by this semaphore.
    engine.hSem = hSem;
    EXPECT_EQ(0, utMemCreate(&hMem, &engine, nullptr, 'd', ui32Limit, utMemDefaultAlloc, utMemDefaultFree, nullptr,
                             nullptr));
    engine.hMem = hMem;
    if (bWithErrList) {
        EXPECT_EQ(0, utErrCreate(&hErr, &engine, 4, 1));
        engine.hErrList = hErr;
    }
}

TestContext::~TestContext()
{
    if (hErr != nullptr) {
        EXPECT_EQ(0, utErrDestroy(hErr));
    }
    // Tests may leave blocks behind, which destruction reports as a positive byte count. Just
    // negative results are errors here, while the base object must end with exactly 0.
    EXPECT_GE(utMemDestroy(hMem), 0);
    if (hSem != nullptr) {
        EXPECT_EQ(0, utSemDestroy(hSem));
    }
    EXPECT_EQ(0, utMemDestroy(hBaseMem));
    // Checked last, because the destructions above may still take and release the lock.
    EXPECT_TRUE(lock.Balanced());
    EXPECT_FALSE(lock.upgradeAttempted);
}

uint32_t NumberOf(int32_t i32Code)
{
    // A code is the negative of its packed fields. Unsigned negation also copes with the smallest
    // int32: -327683 becomes 0x50003, whose low 16 bits give number 3.
    return (0u - static_cast<uint32_t>(i32Code)) & 0xFFFFu;
}

uint32_t SequenceOf(int32_t i32Code)
{
    // The sequence is the 11 bits above the number, so -327683 gives 5 and the highest value is
    // 2047.
    return ((0u - static_cast<uint32_t>(i32Code)) >> 16) & 0x7FFu;
}

std::string NewestMessage(utErrList_o *hErr)
{
    int32_t i32Code = 0;
    // Index 0 is the newest record.
    if (utErrGetCount(hErr) <= 0 || utErrGetCode(hErr, 0, &i32Code) < 0) {
        return "";
    }
    utErrRecord_t *pRecord = nullptr;
    if (utErrGetRecord(hErr, i32Code, &pRecord) < 0 || pRecord->pszMessage == nullptr) {
        return "";
    }
    return pRecord->pszMessage;
}

}  // namespace qvut_test
