/*
 * Checks the deadline arithmetic of Condition by table and its waits with real threads. The waits
 * share one pattern: a flag changes under the mutex, and the waiter tests it in a loop under the
 * same mutex.
 */
#include <gtest/gtest.h>

#include <thread>

#include "zel/common/system/Condition.h"
#include "zel/common/system/MutexGuard.h"

namespace zel::common::system {
namespace {

struct DeadlineCase {
    timespec now;
    std::uint32_t ms;
    timespec expected;
};

TEST(Condition, DeadlineCarriesIntoSeconds)
{
    // First row: 1500 ms add 1 s and 500000000 ns, the sum of 1100000000 ns carries, giving 102 s
    // and 100000000 ns. The last row takes the largest ms value, 4294967 s and 295 ms.
    const DeadlineCase cases[] = {
        {{100, 600000000}, 1500, {102, 100000000}},
        {{100, 0}, 999, {100, 999000000}},
        {{100, 1000000}, 999, {101, 0}},
        {{100, 999999999}, 0, {100, 999999999}},
        {{7, 500000000}, 0xFFFFFFFFu, {7 + 4294967, 795000000}},
    };
    for (const auto& c : cases) {
        const timespec d = Condition::deadlineAfter(c.now, c.ms);
        EXPECT_EQ(d.tv_sec, c.expected.tv_sec) << c.ms;
        EXPECT_EQ(d.tv_nsec, c.expected.tv_nsec) << c.ms;
    }
}

TEST(Condition, TimedWaitTimesOut)
{
    Mutex mutex;
    Condition condition;
    MutexGuard guard(mutex);
    timespec before{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    EXPECT_FALSE(condition.timedWait(mutex, 20));
    timespec after{};
    clock_gettime(CLOCK_MONOTONIC, &after);
    // The nanosecond difference may be negative; added to the seconds it still gives the right
    // total.
    const long long waitedNs = (after.tv_sec - before.tv_sec) * 1000000000LL + (after.tv_nsec - before.tv_nsec);
    EXPECT_GE(waitedNs, 20000000LL);
}

TEST(Condition, SignalWakesTheWaiter)
{
    Mutex mutex;
    Condition condition;
    bool ready = false;
    std::thread signaller([&] {
        MutexGuard guard(mutex);
        ready = true;
        condition.signal();
    });
    {
        MutexGuard guard(mutex);
        // The flag covers a signal sent before this thread waits, as well as a spurious wakeup.
        while (!ready) {
            ASSERT_TRUE(condition.timedWait(mutex, 60000));
        }
    }
    signaller.join();
}

TEST(Condition, BroadcastWakesAllWaiters)
{
    Mutex mutex;
    Condition condition;
    bool go = false;
    int waiting = 0;
    int woken = 0;
    auto waiter = [&] {
        MutexGuard guard(mutex);
        ++waiting;
        while (!go) {
            condition.wait(mutex);
        }
        ++woken;
    };
    std::thread a(waiter);
    std::thread b(waiter);
    for (;;) {
        MutexGuard guard(mutex);
        // A waiter counts itself and gives up the mutex only inside wait, so seeing 2 under the
        // lock means both are waiting.
        if (waiting == 2) {
            go = true;
            condition.broadcast();
            break;
        }
        // Without this the waiters could not get the mutex to count themselves.
        guard.unlock();
        std::this_thread::yield();
    }
    a.join();
    b.join();
    EXPECT_EQ(woken, 2);
}

}  // namespace
}  // namespace zel::common::system
