/*
 * Checks that Mutex is recursive for its owner and closed to others, that failed calls throw or
 * end the process with fixed texts, and that MutexGuard gives back exactly the levels it took.
 * Whether a mutex is free is asked from a second thread, because a try by the owner succeeds by
 * recursion and would show nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "zel/common/errors/SystemException.h"
#include "zel/common/errors/test/DeathTestSupport.h"
#include "zel/common/system/Condition.h"
#include "zel/common/system/Mutex.h"
#include "zel/common/system/MutexGuard.h"
#include "zel/common/system/test/ThreadSanitizerBuild.h"

namespace zel::common::system {
namespace {

// Gives back what it took, so the mutex is left as it was found. The join comes before taken is
// read, which makes the other thread's write visible here.
bool tryLockFromOtherThread(Mutex& mutex)
{
    bool taken = false;
    std::thread other([&] {
        taken = mutex.lock(Mutex::kTry);
        if (taken) {
            mutex.unlock();
        }
    });
    other.join();
    return taken;
}

TEST(Mutex, TryLockFailsOnlyForOtherThreads)
{
    Mutex mutex;
    ASSERT_TRUE(mutex.lock(Mutex::kBlock));
    EXPECT_TRUE(mutex.lock(Mutex::kTry));  // recursion
    EXPECT_FALSE(tryLockFromOtherThread(mutex));
    mutex.unlock();
    EXPECT_FALSE(tryLockFromOtherThread(mutex));  // still held one level
    mutex.unlock();
    EXPECT_TRUE(tryLockFromOtherThread(mutex));
}

constexpr bool kMisuseAllowed = !test::kThreadSanitizerBuild;  // ThreadSanitizer reports the misuse itself

// Returns the message of the SystemException that action throws. An action that throws nothing
// fails the test here, and any other exception passes through.
std::string systemErrorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const errors::SystemException& e) {
        return e.getMessage();
    }
    ADD_FAILURE() << "no SystemException thrown";
    return {};
}

// Failed calls report the call and the system's error text; the mutex also prints it first.
TEST(Mutex, FailedCallsThrowTheirTexts)
{
    if (!kMisuseAllowed) {
        GTEST_SKIP() << "needs a lock misused on purpose";
    }
    Mutex mutex;
    ::testing::internal::CaptureStdout();
    // Nobody holds the mutex, so the release is refused with EPERM. The printed text must equal
    // the exception's text, without a newline.
    EXPECT_EQ(systemErrorText([&] { mutex.unlock(); }), "Failed to release mutex: Operation not permitted!");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed to release mutex: Operation not permitted!");

    Condition condition;
    // Both waits are called without holding the mutex, which the system call refuses instead of
    // blocking.
    EXPECT_EQ(systemErrorText([&] { condition.timedWait(mutex, 1); }),
              "pthread_cond_timedwait failed: Operation not permitted");
    EXPECT_EQ(systemErrorText([&] { condition.wait(mutex); }), "pthread_cond_wait failed: Operation not permitted");
}

using MutexDeathTest = deathtest::DeathTest;

TEST_F(MutexDeathTest, UnknownLockModeIsFatal)
{
    Mutex mutex;
    // EXPECT_DEATH matches the child's stderr, so the child first sends its stdout there. The
    // pattern includes the number after the path, so a change to it in the message needs a change
    // here.
    EXPECT_DEATH(
        {
            deathtest::routeStdoutToStderr();
            mutex.lock(2);
        },
        "\\*\\*\\* ASSERT_FATAL \\*\\*\\*\nIn zel.common/src/zel/common/system/Mutex:51: Unknown lock mode!\n");
}

TEST(MutexGuard, NullGuardHoldsNothing)
{
    MutexGuard guard(static_cast<Mutex*>(nullptr));
    guard.unlock();
    guard.relock();
}

TEST(MutexGuard, LocksForItsScope)
{
    Mutex mutex;
    {
        MutexGuard guard(mutex);
        EXPECT_FALSE(tryLockFromOtherThread(mutex));
    }
    EXPECT_TRUE(tryLockFromOtherThread(mutex));
    {
        MutexGuard guard(&mutex);
        EXPECT_FALSE(tryLockFromOtherThread(mutex));
    }
    EXPECT_TRUE(tryLockFromOtherThread(mutex));
}

// The caller holds one level of its own; the guard must give back exactly what it took.
TEST(MutexGuard, UnlockThenDestructionUnlocksOnce)
{
    Mutex mutex;
    mutex.lock(Mutex::kBlock);
    {
        // The levels go from 1 to 2 here and back to 1 at the first unlock. The second unlock and
        // the destructor must change nothing, or the caller's own level would be lost and the
        // other thread's try would succeed.
        MutexGuard guard(mutex);
        guard.unlock();
        guard.unlock();
    }
    EXPECT_FALSE(tryLockFromOtherThread(mutex));
    mutex.unlock();
    EXPECT_TRUE(tryLockFromOtherThread(mutex));
}

TEST(MutexGuard, RelockHoldsAgainUntilDestruction)
{
    Mutex mutex;
    {
        MutexGuard guard(mutex);
        guard.unlock();
        EXPECT_TRUE(tryLockFromOtherThread(mutex));
        // After a relock the guard owns a level again, so its destructor has to release it.
        guard.relock();
        EXPECT_FALSE(tryLockFromOtherThread(mutex));
    }
    EXPECT_TRUE(tryLockFromOtherThread(mutex));
}

}  // namespace
}  // namespace zel::common::system
