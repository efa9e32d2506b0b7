#include "veskcore/positioning/VeskTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "Waiting.h"

namespace veskcore {
namespace {

using Clock = std::chrono::steady_clock;
using testing::eventually;
using testing::millisecondsSince;

class CountingTimer : public VeskTimer {
public:
    explicit CountingTimer(Sint32 periodMs) : VeskTimer(periodMs) {}
    /// The tick belongs to this class: the thread stops before it goes.
    ~CountingTimer() override { requestStop(); }

    void onTimer() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ticks.push_back(Clock::now());
    }
    void onStart() override { ++starts; }
    void onStop() override
    {
        ++stops;
        VeskTimer::onStop();
    }

    std::size_t tickCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ticks.size();
    }
    /// Milliseconds from tick first to tick last (0-based).
    long long span(std::size_t first, std::size_t last)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::chrono::duration_cast<std::chrono::milliseconds>(ticks.at(last) - ticks.at(first)).count();
    }

    std::mutex mutex;
    std::vector<Clock::time_point> ticks;
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
};

TEST(VeskTimerTest, TicksOncePerPeriodAndFollowsANewPeriod)
{
    CountingTimer timer(100);
    Error error;
    timer.start(&error);
    EXPECT_TRUE(error.isOk());
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.getName(), L"VeskTimer");
    ASSERT_TRUE(eventually([&] { return timer.tickCount() >= 6; }));
    // Five periods of 100 ms. A late expiry keeps its overshoot, so the next one comes early by
    // less than one period.
    const long long slow = timer.span(0, 5);
    EXPECT_GE(slow, 400);
    EXPECT_LT(slow, 5000);

    timer.setPeriod(50);
    EXPECT_EQ(timer.getPeriod(), 50);
    const std::size_t from = timer.tickCount();
    ASSERT_TRUE(eventually([&] { return timer.tickCount() >= from + 11; }));
    const long long fast = timer.span(from, from + 10);  // ten periods of 50 ms
    EXPECT_GE(fast, 450);
    EXPECT_LT(fast, 950);  // ten periods of the old 100 ms would take 1000
    EXPECT_EQ(timer.starts, 1);
}

TEST(VeskTimerTest, RequestStopWithoutAThreadDoesNothing)
{
    CountingTimer timer(100);
    const auto start = Clock::now();
    timer.requestStop();
    EXPECT_LT(millisecondsSince(start), 1000);
    EXPECT_FALSE(timer.hasStarted());
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(timer.getHandle(), 0u);
}

TEST(VeskTimerTest, RequestStopWakesADisarmedThreadAndKeepsThePeriod)
{
    CountingTimer timer(10000);
    timer.start(nullptr);
    ASSERT_TRUE(eventually([&] { return timer.starts == 1; }));
    timer.disarm();
    EXPECT_FALSE(timer.isActive());
    timer.requestStop();
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.stops, 1);
    EXPECT_EQ(timer.tickCount(), 0u);
    EXPECT_EQ(timer.getPeriod(), 10000);

    // Started again it ticks with its own period, not the wake-up's.
    timer.setPeriod(20);
    timer.start(nullptr);
    ASSERT_TRUE(eventually([&] { return timer.tickCount() >= 3; }));
    EXPECT_EQ(timer.starts, 2);
    timer.requestStop();
    EXPECT_FALSE(timer.isActive());
    EXPECT_FALSE(timer.isRunning());
}

TEST(VeskTimerTest, DestroyingAnArmedTimerEndsItsThreadPromptly)
{
    auto timer = std::make_unique<CountingTimer>(10000);
    timer->start(nullptr);
    ASSERT_TRUE(eventually([&] { return timer->starts == 1; }));
    const NativeThreadId handle = timer->getHandle();
    const auto start = Clock::now();
    timer.reset();
    EXPECT_LT(millisecondsSince(start), 2000);  // about 1 ms, far below the 10 s period
    EXPECT_FALSE(ThreadPort::isRegistered(handle));
}

TEST(VeskTimerTest, DisarmIfActive)
{
    CountingTimer timer(50);
    timer.disarmIfActive();
    EXPECT_FALSE(timer.isActive());
    timer.arm();
    EXPECT_TRUE(timer.isActive());
    timer.disarmIfActive();
    EXPECT_FALSE(timer.isActive());
}

}  // namespace
}  // namespace veskcore
