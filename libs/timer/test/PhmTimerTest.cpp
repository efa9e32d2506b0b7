/*
 * Checks the timer with real threads and short periods: a stop during the delay, ticks longer than
 * the period, throwing ticks and a launcher that refuses. Ticks count in atomics because they run
 * on other threads, and counts are compared after `stop`, which joins the timer thread.
 */
#include "timer/Phm_timer.h"

#include "ara/log/capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

using pos::timer::Phm_timer;

namespace {

using namespace std::chrono_literals;
using ara::log::LogLevel;

TEST(PhmTimer, AStopDuringTheDelayCallsTheTickOnce)
{
    std::atomic<int> ticks{0};
    Phm_timer timer([&] { ++ticks; });
    // The stop comes well within the 100 ms delay. The thread wakes, finds period 0 and calls the
    // tick itself, and the join makes the count final.
    timer.start(20, 100);
    timer.stop();
    EXPECT_EQ(ticks.load(), 1);
    timer.stop();
    EXPECT_EQ(ticks.load(), 1);
}

TEST(PhmTimer, ASlowTickSkipsCyclesAndNeverOverlaps)
{
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> ticks{0};
    Phm_timer timer([&] {
        const int now = ++running;
        int seen = most.load();
        // Raises `most` to `now` unless it is already as high; a failed exchange reloads `seen`.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        ++ticks;
        // With a 20 ms period the checks at about 20, 40 and 60 ms find the tick running, so the
        // next starts at about 80 ms.
        std::this_thread::sleep_for(70ms);
        --running;
    });
    timer.start(20, 0);
    std::this_thread::sleep_for(500ms);
    timer.stop();
    EXPECT_EQ(most.load(), 1);
    EXPECT_GE(ticks.load(), 2);
    EXPECT_LE(ticks.load(), 500 / 70 + 1);  // a tick per period would be 25
}

TEST(PhmTimer, EveryThrowingTickIsLoggedAndTheTimerGoesOn)
{
    ara::log::testing::CaptureSink log;
    std::atomic<int> ticks{0};
    Phm_timer timer([&] {
        ++ticks;
        throw std::runtime_error("tick failed");
    });
    timer.start(10, 0);
    while (ticks.load() < 4) {
        std::this_thread::sleep_for(5ms);
    }
    timer.stop();
    // `stop` collects the last tick too, so there is one log line for each tick started.
    EXPECT_EQ(log.count("PHMT", LogLevel::kError, "Error in timer function: tick failed"), std::size_t(ticks.load()));
}

// No thread to be had for a tick (std::async throws): the timer logs it and starts the tick the
// next period; before, the exception left the timer thread and ended the process.
TEST(PhmTimer, ATickThatCannotBeStartedIsLoggedAndTriedAgain)
{
    ara::log::testing::CaptureSink log;
    std::atomic<int> refused{0};
    std::atomic<int> ticks{0};
    Phm_timer timer([&] { ++ticks; }, [&](const Phm_timer::Tick& tick) {
        // Refuses three launches, then starts ticks as usual, so exactly three log lines are
        // expected.
        if (refused.load() < 3) {
            ++refused;
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::async(std::launch::async, tick);
    });
    timer.start(10, 0);
    while (ticks.load() < 2) {
        std::this_thread::sleep_for(5ms);
    }
    timer.stop();
    EXPECT_EQ(refused.load(), 3);
    const std::string refusal = "Timer function not started, trying again next period: " +
                                std::make_error_code(std::errc::resource_unavailable_try_again).message();
    EXPECT_EQ(log.count("PHMT", LogLevel::kError, refusal), 3u);
}

}  // namespace
