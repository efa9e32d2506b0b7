/*
 * Tests the stop watch and the tick and wall clock functions it rests on. A manual time source
 * sets the clock to exact milliseconds, so elapsed times can be compared exactly, also across the
 * point where the tick count wraps to 0. The wall clock cannot be set this way and is only
 * compared with the C library's within a margin.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "ara/time/manual_time.h"
#include "veskcore/positioning/VeskStopWatch.h"
#include "veskcore/positioning/VeskTime.h"
#include "zel/common/errors/NotImplementedException.h"

namespace veskcore {
namespace {

using ara::time::testing::ManualTime;

// The tick count runs from 0 to 2^31 - 1 milliseconds, about 24.9 days, and then starts again at
// 0.
constexpr Sint64 kTickWrap = Sint64{1} << 31;

TEST(VeskStopWatchTest, ElapsedAndStoppedTimes)
{
    ManualTime time;
    time.setMilliseconds(1500);
    VeskStopWatch watch;
    EXPECT_FALSE(watch.isRunning());
    watch.start();
    EXPECT_TRUE(watch.isRunning());
    time.setMilliseconds(3999);
    // 3999 - 1500 = 2499 ms; whole seconds are truncated, hence 2 below.
    EXPECT_EQ(watch.getElapsedMilliseconds(), 2499);
    EXPECT_EQ(watch.getElapsedSeconds(), 2);
    watch.stop();
    EXPECT_FALSE(watch.isRunning());
    time.setMilliseconds(9000);
    EXPECT_EQ(watch.getStoppedMilliseconds(), 2499);
    EXPECT_EQ(watch.getStoppedSeconds(), 2);
    const VeskStopWatch copy = watch;
    EXPECT_EQ(copy.getStoppedMilliseconds(), 2499);
}

TEST(VeskStopWatchTest, AgesAcrossTheTickWrap)
{
    ManualTime time;
    time.setMilliseconds(kTickWrap - 100);
    VeskStopWatch watch;
    watch.start();
    // 100 ms up to the wrap and 50 after it make 150, although the raw tick count fell to 50.
    time.setMilliseconds(kTickWrap + 50);
    EXPECT_EQ(VeskTime::getTickCount(), 50);
    EXPECT_EQ(watch.getElapsedMilliseconds(), 150);

    // A time base that steps back gives an age of 0, not one of almost 24.8 days.
    time.setMilliseconds(kTickWrap - 200);
    EXPECT_EQ(watch.getElapsedMilliseconds(), 0);
}

TEST(VeskTimeTest, TickDifference)
{
    struct Case {
        Sint64 later;
        Sint64 earlier;
        Sint64 difference;
    };
    // Differences are taken modulo 2^31, and the upper half counts as a step back. 50 - (2^31 -
    // 100) becomes 150, while 1500 - 3999 becomes 2147481149, which is not below 2^30 and so gives
    // 0. The last two cases mark that limit: 2^30 - 1 is still an age, 2^30 is not.
    const Case cases[] = {
        {3999, 1500, 2499},
        {50, kTickWrap - 100, 150},
        {1500, 3999, 0},
        {(Sint64{1} << 30) - 1, 0, (Sint64{1} << 30) - 1},
        {Sint64{1} << 30, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VeskTime::getTickDifference(c.later, c.earlier), c.difference) << c.later << " " << c.earlier;
    }
}

TEST(VeskTimeTest, ClocksAndTheUnavailableSetter)
{
    {
        ManualTime time;
        time.setMilliseconds(123456);
        EXPECT_EQ(VeskTime::getTickCount(), 123456);
        EXPECT_EQ(VeskTime::getTickCount32(), 123456u);
    }
    // std::time() has whole seconds only, so the comparison allows five seconds either way.
    const Sint64 now = static_cast<Sint64>(std::time(nullptr)) * 1000000;
    const Sint64 micros = VeskTime::getCurrentTimeMicroseconds();
    // The value is given in microseconds but has millisecond resolution.
    EXPECT_EQ(micros % 1000, 0);
    EXPECT_LT(micros - now, 5000000);
    EXPECT_GT(micros - now, -5000000);
    EXPECT_EQ(VeskTime::getUtcOffsetMinutes(), 0);
    // Caught by hand rather than with EXPECT_THROW because the message is checked as well.
    try {
        VeskTime::setCurrentTimeMicroseconds(0);
        ADD_FAILURE() << "no exception";
    } catch (const zel::common::errors::NotImplementedException& e) {
        EXPECT_EQ(e.getMessage(), "VeskTime::setCurrentTimeMicroseconds(Sint64 utcMicros)");
    }
}

}  // namespace
}  // namespace veskcore
