/*
 * Checks that checkpoints reported through a SupervisionEntity reach the live CheckpointRecorder
 * with the right times, and that its alive rule finds gaps. The AliveTicks tests set the clock by
 * hand and never sleep, so each gap is exact. The other tests use a recorder on the platform time
 * base, with reports from several threads or made before the recorder exists. Only one recorder
 * can be alive at a time, so each test has to end its own.
 */
#include "ara/log/capture.h"
#include "ara/phm/phm_client.h"
#include "ara/phm/supervision_entity.h"
#include "ara/phm/testing/checkpoint_recorder.h"
#include "ara/time/manual_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using ara::phm::Phm_client;
using ara::phm::SupervisionEntity;
using ara::phm::testing::CheckpointRecorder;
using namespace std::chrono_literals;

namespace {

constexpr const char* kInstance = "POS__KIRO1_Sys_Adaptive_01_instance1";
constexpr std::uint16_t kAlive = 6000;

// A recorder on a clock the test moves by hand, with the entity that reports to it.
class AliveTicks : public ::testing::Test {
protected:
    void tickAt(std::chrono::milliseconds at)
    {
        // The clock is set first, because the recorder reads it during the report.
        now = at;
        entity.CheckpointReached(kAlive, kAlive);
    }

    // Declared before the recorder, whose clock reads it, so it is made earlier and destroyed
    // later.
    std::atomic<std::chrono::nanoseconds> now{0ns};
    CheckpointRecorder recorder{[this] { return now.load(); }};
    Phm_client client{kInstance};
    SupervisionEntity entity{client};
};

TEST_F(AliveTicks, TicksEveryThousandMillisecondsPassTheTwoSecondRule)
{
    for (int i = 0; i <= 10; ++i) {
        tickAt(std::chrono::milliseconds(1000 * i));
    }
    // 1500 ms after the last tick at 10000 ms, still under the limit of 2 s.
    now = 11500ms;
    EXPECT_EQ(recorder.aliveViolation(kAlive, kAlive, 2s), "");
    EXPECT_EQ(recorder.count(kAlive, kAlive), 11u);
    EXPECT_EQ(recorder.longestGap(kAlive, kAlive), 1000ms);
    EXPECT_EQ(recorder.sinceLast(kAlive, kAlive), std::optional<std::chrono::nanoseconds>(1500ms));
    EXPECT_EQ(recorder.times(kAlive, kAlive)[3], 3000ms);
}

TEST_F(AliveTicks, OneMissedTickFailsTheRuleAndNamesTheGap)
{
    for (int i : {0, 1, 2, 3, 5, 6}) {  // the tick at 4000 ms is missing
        tickAt(std::chrono::milliseconds(1000 * i));
    }
    // The gap from 3000 to 5000 ms equals the limit, and that already fails the rule.
    EXPECT_EQ(recorder.aliveViolation(kAlive, kAlive, 2s),
              "no checkpoint (6000, 6000) for 2000 ms, from 3000 ms to 5000 ms (limit 2000 ms)");
    EXPECT_EQ(recorder.longestGap(kAlive, kAlive), 2000ms);
}

TEST_F(AliveTicks, SilenceSinceTheLastTickFailsTheRule)
{
    tickAt(0ms);
    tickAt(1000ms);
    // 3000.5 ms, which is 2000.5 ms after the last tick. The only gap between ticks is 1000 ms, so
    // the failure comes from the silence up to now.
    now = 3000500us;
    EXPECT_EQ(recorder.aliveViolation(kAlive, kAlive, 2s),
              "no checkpoint (6000, 6000) for 2000.500 ms, since 1000 ms until now 3000.500 ms (limit 2000 ms)");
}

TEST_F(AliveTicks, PairsAreKeptApartAndAnUnreachedPairFails)
{
    tickAt(0ms);
    // Same numbers as the pair (2, 1) asked for below, in the other order: they must not be mixed
    // up.
    entity.CheckpointReached(1, 2);
    EXPECT_EQ(recorder.count(kAlive, kAlive), 1u);
    EXPECT_EQ(recorder.count(1, 2), 1u);
    EXPECT_EQ(recorder.count(2, 1), 0u);
    EXPECT_FALSE(recorder.sinceLast(2, 1).has_value());
    EXPECT_EQ(recorder.longestGap(2, 1), 0ns);
    EXPECT_EQ(recorder.aliveViolation(2, 1, 2s), "no checkpoint (2, 1) was reached");
    // The fixture's recorder is still attached, so a second one is refused.
    EXPECT_THROW(CheckpointRecorder(), std::logic_error);
}

TEST(SupervisionEntity, CheckpointsFromManyThreadsAreAllRecordedAndLoggedAtVerbose)
{
    ara::log::testing::CaptureSink sink;
    // 42000000 ns, the 42 ms expected of the first recorded time below.
    ara::time::testing::ManualTime clock(42000000);
    CheckpointRecorder recorder;  // on the platform time base
    Phm_client client(kInstance);
    SupervisionEntity entity(client);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                entity.CheckpointReached(kAlive, kAlive);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 4 threads with 25 reports each make 100. All have been joined, so no waiting time is needed.
    ASSERT_TRUE(recorder.waitForCount(kAlive, kAlive, 100, 0ms));
    EXPECT_EQ(recorder.times(kAlive, kAlive).front(), 42ms);
    EXPECT_EQ(sink.count("APHM", ara::log::LogLevel::kVerbose,
                         std::string("CheckpointReached ") + kInstance + " 6000 6000"),
              100u);
}

TEST(SupervisionEntity, CheckpointWithoutRecorderIsOnlyLogged)
{
    Phm_client client(kInstance);
    SupervisionEntity entity(client);
    entity.CheckpointReached(kAlive, kAlive);
    // Made after the report: earlier checkpoints are not handed on later.
    CheckpointRecorder recorder;
    EXPECT_EQ(recorder.count(kAlive, kAlive), 0u);
    // Nothing more is reported, so the wait runs out after 1 ms and says false.
    EXPECT_FALSE(recorder.waitForCount(kAlive, kAlive, 1, 1ms));
}

}  // namespace
