/*
 * Exercises a monitor that threads lock through nested scoped locks and use to wait for and signal
 * each other. Each test builds its own monitor, and wait and notify are called on a lock object,
 * not on the monitor. Where a test needs threads already waiting, they raise an atomic flag or
 * counter while they hold the lock. The main thread polls that and then takes the lock itself,
 * which it can get only after the waiters have released it inside wait.
 */
#include "veskcore/positioning/VeskMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Waiting.h"
#include "veskcore/positioning/VeskMonitorLock.h"

namespace veskcore {
namespace {

using testing::eventually;
using testing::millisecondsSince;

TEST(VeskMonitorTest, WaitWithoutNotifierTimesOutHoldingTheLockAgain)
{
    VeskMonitor monitor;
    VeskMonitorLock outer(monitor);
    VeskMonitorLock inner(monitor);
    EXPECT_EQ(monitor.getHoldCount(), 2);
    Error error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(inner.wait(50, &error));
    const long long waited = millisecondsSince(start);
    EXPECT_GE(waited, 45);
    // The bounds are loose on purpose of timing: 50 ms were asked for, 45 ms still pass, and a
    // slow scheduler may stretch the wait up to 5 s.
    EXPECT_LT(waited, 5000);
    EXPECT_TRUE(inner.isLocked());
    EXPECT_EQ(monitor.getHoldCount(), 2);
    EXPECT_EQ(monitor.getWaiterCount(), 0);
    EXPECT_TRUE(error.isOk());
}

TEST(VeskMonitorTest, WaiterHoldingTwiceFreesTheLockWhileWaiting)
{
    VeskMonitor monitor;
    std::atomic<bool> waiting{false};
    // Plain variables suffice here, because the main thread reads them only after join, which
    // orders the waiter's writes before the reads.
    bool notified = false;
    Sint32 depthAfter = 0;
    std::thread waiter([&] {
        VeskMonitorLock outer(monitor);
        VeskMonitorLock inner(monitor);
        waiting = true;
        notified = inner.wait(nullptr);
        depthAfter = monitor.getHoldCount();
    });
    ASSERT_TRUE(eventually([&] { return waiting.load(); }));
    {
        // Taken only once the waiter has freed both levels.
        VeskMonitorLock lock(monitor);
        EXPECT_EQ(monitor.getWaiterCount(), 1);
        lock.notify(nullptr);
    }
    waiter.join();
    EXPECT_TRUE(notified);
    EXPECT_EQ(depthAfter, 2);
}

TEST(VeskMonitorTest, NotifyWithoutWaiterIsLost)
{
    VeskMonitor monitor;
    {
        VeskMonitorLock lock(monitor);
        lock.notify(nullptr);
        lock.notifyAll(nullptr);
    }
    VeskMonitorLock lock(monitor);
    // Had either signal been kept, this wait would return true at once instead of running out
    // after 30 ms.
    EXPECT_FALSE(lock.wait(30, nullptr));
}

TEST(VeskMonitorTest, NotifyAllWakesEveryWaiterAndTheNextNotifyWaitsForTheLast)
{
    VeskMonitor monitor;
    std::atomic<int> ready{0};
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            VeskMonitorLock lock(monitor);
            ++ready;
            if (lock.wait(nullptr)) {
                ++woken;
            }
        });
    }
    ASSERT_TRUE(eventually([&] { return ready == 3; }));
    {
        // Every waiter counted itself before it let the lock go.
        VeskMonitorLock lock(monitor);
        EXPECT_EQ(monitor.getWaiterCount(), 3);
        lock.notifyAll(nullptr);
        // This call finds no waiter of its own once the three earlier wake-ups are taken, so it
        // adds nothing and woken ends at 3.
        lock.notify(nullptr);
        // notify returned only after the last of the three had taken its wake-up.
        EXPECT_EQ(monitor.getWaiterCount(), 0);
    }
    for (std::thread& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(woken, 3);
}

TEST(VeskMonitorTest, NotifiersWaitingTogetherAreAllReleased)
{
    VeskMonitor monitor;
    std::atomic<int> consumed{0};
    std::atomic<bool> stop{false};
    std::thread consumer([&] {
        VeskMonitorLock lock(monitor);
        while (!stop) {
            // The time limit lets the loop look at stop again after the last producer has gone; an
            // unlimited wait could leave the consumer blocked and its join hanging.
            if (lock.wait(20, nullptr)) {
                ++consumed;
            }
        }
    });
    std::vector<std::thread> producers;
    for (int i = 0; i < 3; ++i) {
        producers.emplace_back([&] {
            for (int n = 0; n < 20; ++n) {
                VeskMonitorLock lock(monitor);
                lock.notify(nullptr);
            }
        });
    }
    for (std::thread& producer : producers) {
        // Getting past these joins is the main result: no notifier stayed blocked behind another.
        producer.join();
    }
    stop = true;
    consumer.join();
    // Three producers times 20 notifications make 60 the ceiling. The exact number varies, since a
    // notification that finds no waiter is lost.
    EXPECT_LE(consumed, 60);
}

}  // namespace
}  // namespace veskcore
