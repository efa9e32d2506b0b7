/*
 * Checks that a Semaphore hands out exactly as many passes as it received posts, through its
 * blocking, timed and trying waits. Several tests end with a tryWait that must fail, which shows
 * that no surplus count was left behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "zel/common/system/Semaphore.h"

namespace zel::common::system {
namespace {

TEST(Semaphore, TryAndZeroTimedWaitFollowTheCount)
{
    Semaphore semaphore(0);
    EXPECT_FALSE(semaphore.tryWait());
    EXPECT_FALSE(semaphore.timedWait(0));
    semaphore.post();
    // Both post and release raise the count, here to 2. The timed wait with 0 ms takes one unit,
    // tryWait takes the other, and the last try finds none.
    semaphore.release();
    EXPECT_TRUE(semaphore.timedWait(0));
    EXPECT_TRUE(semaphore.tryWait());
    EXPECT_FALSE(semaphore.tryWait());
}

TEST(Semaphore, TimedWaitTimesOutOnZeroCount)
{
    Semaphore semaphore(0);
    EXPECT_FALSE(semaphore.timedWait(20));
}

TEST(Semaphore, TimedWaitReturnsWhenPosted)
{
    Semaphore semaphore(0);
    std::thread poster([&] { semaphore.post(); });
    // The post may come before or during the wait. The minute is just an upper limit that keeps a
    // lost post from blocking the test.
    EXPECT_TRUE(semaphore.timedWait(60000));
    poster.join();
    EXPECT_FALSE(semaphore.tryWait());
}

// A post wakes every waiter, but only as many proceed as there were posts.
TEST(Semaphore, EachPostLetsOneWaiterThrough)
{
    Semaphore semaphore(0);
    std::atomic<int> through{0};
    auto waiter = [&] {
        semaphore.wait();
        ++through;
    };
    std::thread a(waiter);
    std::thread b(waiter);
    semaphore.post();
    while (through.load() < 1) {
        std::this_thread::yield();
    }
    // Gives a wrongly released second waiter time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(through.load(), 1);
    semaphore.post();
    a.join();
    b.join();
    EXPECT_EQ(through.load(), 2);
    EXPECT_FALSE(semaphore.tryWait());
}

TEST(Semaphore, CountStaysExactUnderContention)
{
    constexpr int kPerThread = 2000;
    Semaphore semaphore(0);
    std::thread posters[2];
    for (auto& t : posters) {
        t = std::thread([&] {
            for (int i = 0; i < kPerThread; ++i) {
                semaphore.post();
            }
        });
    }
    std::thread takers[2];
    for (auto& t : takers) {
        t = std::thread([&] {
            for (int i = 0; i < kPerThread; ++i) {
                // Posters and takers both handle 2 x 2000 units. A lost post would leave a taker
                // blocked and its join hanging; an extra one would let the final tryWait succeed.
                semaphore.wait();
            }
        });
    }
    for (auto& t : posters) {
        t.join();
    }
    for (auto& t : takers) {
        t.join();
    }
    EXPECT_FALSE(semaphore.tryWait());
}

}  // namespace
}  // namespace zel::common::system
