#include "app/RunStop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// A map-data thread waiting for data wakes for what is published and for the stop, whichever comes.
TEST(RunStop, AWaitEndsWithThePublishedDataOrTheStop)
{
    RunStop stop;
    int pushed = 0;
    std::thread waiter([&] {
        stop.awaitMapData([&] { return pushed != 0; });
        EXPECT_EQ(pushed, 1);
        stop.awaitMapData([&] { return pushed == 2; });
    });
    stop.publish([&] { pushed = 1; });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(stop.requested());
    stop.request();
    waiter.join();
    EXPECT_TRUE(stop.requested());
    EXPECT_EQ(pushed, 1);
}

TEST(RunStop, TheStopEndsTheSleepsAndLaterWaitsAtOnce)
{
    RunStop stop;
    EXPECT_FALSE(stop.sleeps().requested());
    stop.request();
    EXPECT_TRUE(stop.sleeps().requested());
    const auto start = std::chrono::steady_clock::now();
    stop.sleeps().waitFor(std::chrono::hours(1));
    stop.awaitMapData([] { return false; });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1));
}

}  // namespace
