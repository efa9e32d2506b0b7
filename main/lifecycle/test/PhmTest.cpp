/*
 * Runs the client against a checkpoint recorder in real time, checking the spacing of the
 * checkpoints, the log texts and the silence after deinit().
 */
#include "lifecycle/phmClientImpl.h"

#include "ara/log/capture.h"
#include "ara/phm/testing/checkpoint_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace phm_test {

using namespace std::chrono_literals;
using ara::log::LogLevel;

TEST(PhmClient, ReportsTheCheckpointEverySecondUntilDeinit)
{
    ara::phm::testing::CheckpointRecorder recorder([] { return std::chrono::steady_clock::now().time_since_epoch(); });
    ara::log::testing::CaptureSink log;
    phmClient::phmClientImpl client;
    client.init();
    ASSERT_TRUE(recorder.waitForCount(6000, 6000, 3, 10s));
    client.deinit();
    client.deinit();  // harmless
    const auto times = recorder.times(6000, 6000);
    // The period is 1000 ms; the lower bound leaves 100 ms for jitter.
    EXPECT_GE(times[1] - times[0], 900ms);
    EXPECT_LT(times[1] - times[0], 2000ms);
    EXPECT_EQ(log.count("PHMC", LogLevel::kInfo, "enter phmClientImpl::init()"), 1u);
    EXPECT_GE(log.count("PHMC", LogLevel::kVerbose, "Alive checkpoint reached"), 3u);
    const std::size_t after = recorder.count(6000, 6000);
    // Longer than one period, so a timer still running would add a checkpoint here.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(recorder.count(6000, 6000), after);
}

}  // namespace phm_test
