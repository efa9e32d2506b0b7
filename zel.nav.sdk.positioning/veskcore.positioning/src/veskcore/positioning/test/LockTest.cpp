/*
 * Checks the mutexes and the semaphore, above all which calls wait and which return at once. The
 * mutexes are recursive, so whether one is really held or free can be seen only from another
 * thread; the tests start one for each such question and join it before they read its result. Time
 * limits are set wide so that a busy machine does not fail them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Waiting.h"
#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/VeskMutex.h"
#include "veskcore/positioning/VeskSemaphore.h"
#include "veskcore/positioning/VeskSimpleMutex.h"
#include "zel/common/errors/NotImplementedException.h"

namespace veskcore {
namespace {

using testing::millisecondsSince;

TEST(VeskMutexTest, TryLockOnALockHeldElsewhereFailsAtOnce)
{
    VeskMutex mutex;
    Error error;
    ASSERT_TRUE(mutex.lock(1, &error));
    EXPECT_TRUE(mutex.lock(0, &error));  // recursive for the holder
    // Undoes only the nested hold. The first lock stays in force while the other thread tries.
    mutex.unlock();
    // Starts as true so that the check can pass only if the failed try has stored false.
    bool taken = true;
    long long waited = -1;
    std::thread other([&] {
        const auto start = std::chrono::steady_clock::now();
        taken = mutex.lock(0, nullptr);
        waited = millisecondsSince(start);
    });
    other.join();
    EXPECT_FALSE(taken);
    EXPECT_LT(waited, 1000);
    mutex.unlock();
    std::thread later([&] {
        taken = mutex.lock(0, nullptr);
        if (taken) {
            mutex.unlock();
        }
    });
    later.join();
    EXPECT_TRUE(taken);
    EXPECT_TRUE(error.isOk());
}

TEST(VeskMutexTest, TimedLockIsNotImplemented)
{
    VeskMutex mutex;
    // Each value must throw, 0 included. The TimeOut type selects this overload instead of the one
    // that takes a plain int.
    for (Sint32 timeOut : {0, 100, -1}) {
        try {
            mutex.lock(VeskMutex::TimeOut{timeOut}, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const zel::common::errors::NotImplementedException& e) {
            EXPECT_EQ(e.getMessage(), "VeskMutex::lock(Sint32 timeOutInMilliseconds, Error* pError)");
        }
    }
}

TEST(VeskSimpleMutexTest, LockerHoldsForItsScope)
{
    VeskSimpleMutex mutex;
    bool taken = true;
    {
        VeskSimpleMutexLocker locker(mutex);
        // Succeeds because this thread already holds the mutex through the locker; the unlock
        // removes just this extra hold.
        EXPECT_TRUE(mutex.tryLock());
        mutex.unlock();
        std::thread other([&] { taken = mutex.tryLock(); });
        other.join();
        EXPECT_FALSE(taken);
    }
    std::thread other([&] {
        taken = mutex.tryLock();
        if (taken) {
            mutex.unlock();
        }
    });
    other.join();
    EXPECT_TRUE(taken);
}

TEST(VeskSemaphoreTest, WaitModes)
{
    VeskSemaphore semaphore;
    EXPECT_FALSE(semaphore.wait(VeskSemaphore::kNoWait));
    EXPECT_TRUE(semaphore.wait(7));  // neither mode: true, count untouched
    EXPECT_FALSE(semaphore.wait(VeskSemaphore::kNoWait));
    semaphore.post();
    EXPECT_TRUE(semaphore.wait(VeskSemaphore::kNoWait));
    EXPECT_FALSE(semaphore.wait(VeskSemaphore::kNoWait));

    // Starts with two: the first wait takes one, the timed wait takes the other, and the third
    // call finds none.
    VeskSemaphore two(2);
    EXPECT_TRUE(two.wait(VeskSemaphore::kWait));
    EXPECT_TRUE(two.timedWait(0));
    EXPECT_FALSE(two.timedWait(0));
}

TEST(VeskSemaphoreTest, TimedWaitTimesOutAndIsWokenByAPost)
{
    VeskSemaphore semaphore;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.timedWait(100));
    const long long waited = millisecondsSince(start);
    // Allows 5 ms below the asked 100 for coarse clocks and rounding.
    EXPECT_GE(waited, 95);
    EXPECT_LT(waited, 5000);

    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        semaphore.post();
    });
    // Returns true whether the post comes before or during the wait; the long limit is only
    // reached if the wake-up is lost.
    EXPECT_TRUE(semaphore.timedWait(10000));
    poster.join();
    // The successful wait used up the single post, so the count is back at 0.
    EXPECT_FALSE(semaphore.wait(VeskSemaphore::kNoWait));
}

}  // namespace
}  // namespace veskcore
