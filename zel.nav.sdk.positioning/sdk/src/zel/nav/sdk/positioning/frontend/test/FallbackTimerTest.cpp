// The fallback timer on the manual time base: its schedule with and without GNSS-triggered
// requests, a step back of the tick, and its life cycle.
#include <gtest/gtest.h>

#include <map>

#include "ara/time/manual_time.h"
#include "zel/common/system/TickTime.h"
#include "zel/nav/sdk/positioning/frontend/ZELSensorTimerThread.h"
#include "zel/nav/sdk/positioning/frontend/test/SdkLogCapture.h"

namespace {

using zel::nav::sdk::positioning::ZELSensorTimerThread;

constexpr std::int64_t kStartMs = 100000;

/// Runs the timer body on the test thread: each wait advances the manual time to its end or to
/// the next GNSS-triggered request, which ends the wait early like a post; past the horizon the
/// timer is stopped.
class ScriptedTimer : public ZELSensorTimerThread {
public:
    ScriptedTimer(ara::time::testing::ManualTime& clock, std::vector<std::int64_t>& requests)
        : ZELSensorTimerThread([&clock, &requests]() { requests.push_back(clock.now() / 1000000 - kStartMs); }),
          m_Clock(clock)
    {
    }

    /// GNSS-triggered requests at these times after the start.
    void gnssAt(std::int64_t ms) { m_Gnss[kStartMs + ms] = true; }
    void runUntil(std::int64_t ms)
    {
        m_Horizon = kStartMs + ms;
        run();
    }

protected:
    void waitFor(std::uint32_t ms) override
    {
        const std::int64_t now = m_Clock.now() / 1000000;
        const std::int64_t end = now + ms;
        const auto next = m_Gnss.upper_bound(now);
        if (next != m_Gnss.end() && next->first <= end && next->first <= m_Horizon) {
            m_Clock.setMilliseconds(next->first);
            resetByGnssTrigger();
            return;
        }
        m_Clock.setMilliseconds(end);
        if (end >= m_Horizon) {
            requestStop();
        }
    }

private:
    ara::time::testing::ManualTime& m_Clock;
    std::map<std::int64_t, bool> m_Gnss;
    std::int64_t m_Horizon = 0;
};

class FallbackTimerTest : public ::testing::Test {
protected:
    FallbackTimerTest() { clock.setMilliseconds(kStartMs); }

    ara::time::testing::ManualTime clock;
    std::vector<std::int64_t> requests;
    sdktest::SdkLogCapture log{{"zel.nav.sdk.positioning"}};
};

TEST_F(FallbackTimerTest, WithoutGnssFirstAfter2500MsThenEvery1001Ms)
{
    ScriptedTimer timer(clock, requests);
    timer.runUntil(6000);
    EXPECT_EQ((std::vector<std::int64_t>{2500, 3501, 4502, 5503}), requests);
    EXPECT_EQ(1u, log.count(" FallbackTimer: trigger positionCalculation.2500 ms"));
    EXPECT_EQ(3u, log.count(" FallbackTimer: trigger positionCalculation repeated.1001 ms"));
    EXPECT_EQ(1u, log.count("ZELSensorTimerThread::run() entered"));
    EXPECT_EQ(1u, log.count("ZELSensorTimerThread::run() finished"));
    EXPECT_EQ(std::to_string(kStartMs + 2500) + "  FallbackTimer: trigger positionCalculation.2500 ms",
              log.find("trigger positionCalculation.")) << "the tick and a blank first";
}

TEST_F(FallbackTimerTest, GnssEverySecondNeverLetsItFire)
{
    ScriptedTimer timer(clock, requests);
    for (std::int64_t t = 1000; t <= 20000; t += 1000) {
        timer.gnssAt(t);
    }
    timer.runUntil(20500);
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(timer.isRepeating());
}

TEST_F(FallbackTimerTest, GnssAfterAFallbackPutsTheNextOne1153MsAfterIt)
{
    ScriptedTimer timer(clock, requests);
    timer.gnssAt(3000);  // 500 ms after the first fallback
    timer.runUntil(5500);
    EXPECT_EQ((std::vector<std::int64_t>{2500, 4153, 5154}), requests);
    EXPECT_EQ(1u, log.count(" FallbackTimer: trigger positionCalculation.1153 ms"));
    EXPECT_EQ(1u, log.count(" FallbackTimer: trigger positionCalculation repeated.1001 ms"));
}

TEST_F(FallbackTimerTest, StepsCountDownAndATickStepBackRestartsTheWait)
{
    ZELSensorTimerThread timer([this]() { requests.push_back(0); });
    timer.resetByGnssTrigger();
    EXPECT_EQ(1153u, timer.fallbackStep()) << "no time passed";
    clock.advanceMilliseconds(1000);
    EXPECT_EQ(153u, timer.fallbackStep());
    clock.advanceMilliseconds(149);
    EXPECT_EQ(4u, timer.fallbackStep()) << "1149 ms does not fire yet";
    clock.setMilliseconds(kStartMs - 5000);
    EXPECT_EQ(1153u, timer.fallbackStep()) << "the tick went back";
    clock.advanceMilliseconds(1150);
    EXPECT_EQ(852u, timer.fallbackStep());
    EXPECT_EQ(1u, requests.size());
    EXPECT_TRUE(timer.isRepeating());
    clock.advanceMilliseconds(997);
    EXPECT_EQ(4u, timer.fallbackStep());

    // A wrap of the 31-bit tick between two steps gives the short interval.
    clock.setMilliseconds(0x7FFFFFFFLL - 100);
    timer.resetByGnssTrigger();
    clock.advanceMilliseconds(1200);
    EXPECT_EQ(852u, timer.fallbackStep());
    EXPECT_EQ(1u, log.count(" FallbackTimer: trigger positionCalculation.1200 ms"));
}

TEST_F(FallbackTimerTest, ANeverStartedTimerIsNotJoined)
{
    {
        ZELSensorTimerThread timer(nullptr);
    }
    EXPECT_EQ(1u, log.count("destructor ZELSensorTimerThread entered"));
    EXPECT_EQ(1u, log.count("ZELSensorTimerThread::requestStop"));
    EXPECT_EQ(1u, log.count("~ZELSensorTimerThread isRunning 0 hasRun 0"));
    EXPECT_EQ(0u, log.count("~ZELSensorTimerThread::join"));
}

TEST_F(FallbackTimerTest, AStartedTimerIsStoppedAndJoined)
{
    {
        ZELSensorTimerThread timer([this]() { requests.push_back(0); });
        veskcore::Error error;
        timer.start(&error);
        ASSERT_TRUE(error.isOk());
        EXPECT_EQ(L"ODN4PosSensor", timer.getName());
        for (int i = 0; i < 500 && log.count("run() entered") == 0; ++i) {
            veskcore::Thread::sleep(2, nullptr);
        }
    }
    EXPECT_EQ(1u, log.count("hasRun 1"));
    EXPECT_EQ(1u, log.count("~ZELSensorTimerThread::join ends"));
    EXPECT_EQ(1u, log.count("ZELSensorTimerThread::run() finished"));
    EXPECT_TRUE(requests.empty()) << "the manual time did not move";
}

}  // namespace
