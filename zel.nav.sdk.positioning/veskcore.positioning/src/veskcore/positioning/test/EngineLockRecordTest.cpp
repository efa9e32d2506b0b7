/*
 * Checks the return codes and the blocking behaviour of EngineLockRecord, a lock with a shared and
 * an exclusive side. The cases go from nested holds on one thread, through releases without a
 * hold, to readers and a writer on separate threads. The last case drives the same lock through
 * the semaphore object that it creates for the engine. A call that succeeds gives 0, and failures
 * are compared by the number taken from the returned code.
 */
#include "veskcore/positioning/EngineLockRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "utsem.h"
#include "vptest/hostcontext.h"

namespace veskcore {
namespace {

uint32_t numberOf(int code)
{
    return vptest::HostContext::numberOf(code);
}

TEST(EngineLockRecordTest, ReentrantInBothNestings)
{
    EngineLockRecord lock;
    // The exclusive holder takes the shared side.
    ASSERT_EQ(lock.writeLock(), 0);
    ASSERT_EQ(lock.writeLock(), 0);
    ASSERT_EQ(lock.readLock(), 0);
    EXPECT_EQ(lock.readUnlock(), 0);
    EXPECT_EQ(lock.writeUnlock(), 0);
    EXPECT_EQ(lock.writeUnlock(), 0);
    // A lone reader takes the exclusive side.
    ASSERT_EQ(lock.readLock(), 0);
    ASSERT_EQ(lock.writeLock(), 0);
    EXPECT_EQ(lock.writeUnlock(), 0);
    EXPECT_EQ(lock.readUnlock(), 0);
    EXPECT_EQ(lock.readerCount(), 0);
}

TEST(EngineLockRecordTest, ReleaseWithoutHoldFails)
{
    EngineLockRecord lock;
    EXPECT_EQ(numberOf(lock.readUnlock()), EngineLockRecord::kLockFailed);
    EXPECT_EQ(numberOf(lock.writeUnlock()), EngineLockRecord::kLockFailed);
    ASSERT_EQ(lock.writeLock(), 0);
    int other = 0;
    // The join comes before the next check, so the plain int is read only after the other thread
    // has ended.
    std::thread([&] { other = lock.writeUnlock(); }).join();
    EXPECT_EQ(numberOf(other), EngineLockRecord::kLockFailed);
    EXPECT_EQ(lock.writeUnlock(), 0);  // still held by this thread
}

TEST(EngineLockRecordTest, ReadersShareAndTheLastOneFreesTheWriter)
{
    EngineLockRecord lock;
    std::atomic<int> stage{0};
    ASSERT_EQ(lock.readLock(), 0);
    std::thread reader([&] {
        EXPECT_EQ(lock.readLock(), 0);  // readers share
        stage = 1;
        while (stage.load() < 2) {
            std::this_thread::yield();
        }
        EXPECT_EQ(lock.readUnlock(), 0);  // the last reader leaves on this thread
    });
    while (stage.load() < 1) {
        std::this_thread::yield();
    }
    // The writer starts only once both holds are counted, this thread's and the reader's, so it
    // has to wait.
    EXPECT_EQ(lock.readerCount(), 2);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        EXPECT_EQ(lock.writeLock(), 0);
        written = true;
        EXPECT_EQ(lock.writeUnlock(), 0);
    });
    EXPECT_EQ(lock.readUnlock(), 0);
    // Gives the writer time to get in if the remaining reader did not keep it out.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(written.load());  // one reader is still in
    stage = 2;
    reader.join();
    writer.join();
    EXPECT_TRUE(written.load());
}

TEST(EngineLockRecordTest, SemaphoreObjectLocksThroughTheRecord)
{
    vptest::HostContext host;
    EngineLockRecord lock;
    utSem_o* hSem = nullptr;
    ASSERT_EQ(lock.createSemaphore(&hSem, host.utilities()), 0);
    ASSERT_EQ(utSemObjectLock(hSem), 0);
    ASSERT_EQ(utSemObjectLock(hSem), 0);  // the engine takes its object locks again
    ASSERT_EQ(utSemReadLock(hSem), 0);
    EXPECT_EQ(utSemReadUnlock(hSem), 0);
    EXPECT_EQ(utSemObjectUnlock(hSem), 0);
    EXPECT_EQ(utSemObjectUnlock(hSem), 0);
    // The two object locks are already released, so this third unlock has no hold left to give
    // back.
    EXPECT_LT(utSemObjectUnlock(hSem), 0);  // the lock's error, not 0
    EXPECT_EQ(utSemDestroy(hSem), 0);
}

}  // namespace
}  // namespace veskcore
