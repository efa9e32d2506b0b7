/*
 * Exercises the input side of the fusion library and the life of its graph. Odometry samples
 * become intervals between consecutive stamps, absolute poses are buffered as they come, and both
 * are refused for an unknown source, after destroyGraph() or while another thread holds the input
 * lock. The buffers are inspected directly, so a test can tell a refused sample from a stored one.
 * The fixture calls reset() before each test and destroyGraph() after it, since inputs need a
 * graph.
 */
#include "GocBaseLib.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/InspectableBaseLib.h"
#include "testsupport/PoseGraphBuilders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace goc::lib {
namespace {

using goc::testsupport::absPose;
using goc::testsupport::CapturedLog;
using goc::testsupport::InspectableBaseLib;
using Clock = std::chrono::steady_clock;

goc::OdometryEstimate odometrySample(std::int64_t t, double dx, double theta = 0.0)
{
    goc::OdometryEstimate sample;
    sample.setTimestamp(t);
    sample.setPose(dx, 0.0, theta);
    sample.setCovariance(Eigen::Matrix3d::Identity());
    return sample;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class BaseLibInputTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lib.reset()); }
    void TearDown() override { lib.destroyGraph(); }

    BaseLibParams params;
    InspectableBaseLib lib{&params};
};

TEST_F(BaseLibInputTest, TheFirstOdometrySampleOnlySetsTheReferenceTime)
{
    // The motion of 5.0 has no start time to go with it, so it is dropped; only the stamp is kept
    // as the start of the next interval.
    EXPECT_TRUE(lib.addOdometry(odometrySample(1000000, 5.0), 0));
    EXPECT_TRUE(lib.bufferedOdometry().empty());
    EXPECT_TRUE(lib.addOdometry(odometrySample(1100000, 1.0), 0));
    ASSERT_EQ(lib.bufferedOdometry().size(), 1u);
    // Intervals are stored under their end time.
    const goc::OdoIvalEstimate& interval = lib.bufferedOdometry().getSamples().at(1100000);
    EXPECT_EQ(interval.getStartTimestamp(), 1000000);
    EXPECT_EQ(interval.getEndTimestamp(), 1100000);
    EXPECT_EQ(interval.getX(), 1.0);
    EXPECT_EQ(interval.getCovariance(), Eigen::Matrix3d::Identity());
}

TEST_F(BaseLibInputTest, TheSameStampAgainIsRefusedAndTheEarlierIntervalStays)
{
    ASSERT_TRUE(lib.addOdometry(odometrySample(1000000, 0.0), 0));
    ASSERT_TRUE(lib.addOdometry(odometrySample(1100000, 1.0), 0));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(lib.addOdometry(odometrySample(1100000, 2.0), 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "already existing entry with timestamp 1100000 => discard sample\n");
    ASSERT_EQ(lib.bufferedOdometry().size(), 1u);
    // A start of 1100000 here would mean that the refused sample had replaced the interval with
    // one of no length.
    EXPECT_EQ(lib.bufferedOdometry().getSamples().at(1100000).getStartTimestamp(), 1000000);
    EXPECT_EQ(lib.bufferedOdometry().getSamples().at(1100000).getX(), 1.0);
}

TEST_F(BaseLibInputTest, ASourceBeyondTheConfiguredOnesIsRefusedAfterItsReferenceTime)
{
    // The source is not checked until an interval has to be stored, so the first sample passes
    // even for source 3. A pose has no such first step and is refused at once.
    EXPECT_TRUE(lib.addOdometry(odometrySample(1000000, 0.0), 3));
    EXPECT_FALSE(lib.addOdometry(odometrySample(1100000, 1.0), 3));
    EXPECT_FALSE(lib.addGlobalPose(absPose(1000000, 1.0, 2.0, 0.0), 1));
    EXPECT_TRUE(lib.addGlobalPose(absPose(1000000, 1.0, 2.0, 0.0), 0));
    EXPECT_EQ(lib.bufferedPoses().size(), 1u);
}

TEST_F(BaseLibInputTest, TheBaseEstimateFormWrapsTheHeadingChange)
{
    goc::BaseEstimate motion;
    motion.setTimestamp(1100000);
    motion.setPose(1.0, 0.0, 4.0);
    ASSERT_TRUE(lib.addOdometry(odometrySample(1000000, 0.0), 0));
    ASSERT_TRUE(lib.addOdometry(motion, 0));
    // 4.0 rad is more than half a turn and comes out as about -2.283.
    EXPECT_DOUBLE_EQ(lib.bufferedOdometry().getSamples().at(1100000).getTheta(), 4.0 - goc::kTwoPi);
}

TEST_F(BaseLibInputTest, AfterDestroyGraphEveryInputFailsAtOnce)
{
    ASSERT_TRUE(lib.destroyGraph());
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(lib.addGlobalPose(absPose(1000000, 1.0, 2.0, 0.0), 0));
    EXPECT_FALSE(lib.addOdometry(odometrySample(1000000, 0.0), 0));
    EXPECT_FALSE(lib.addOdometry(odometrySample(1100000, 0.0), 0));
    EXPECT_FALSE(lib.addOdometryInterval(odometrySample(1200000, 0.0), 0));
    EXPECT_FALSE(lib.updateGraph());
    EXPECT_FALSE(lib.initialize());
    // Waiting for a held lock takes 200 ms per input, so a total below 150 ms shows that none of
    // the calls waited that long.
    EXPECT_LT(millisecondsSince(start), 150.0);
    EXPECT_TRUE(lib.reset());  // a new graph takes inputs again
    EXPECT_TRUE(lib.addGlobalPose(absPose(1000000, 1.0, 2.0, 0.0), 0));
}

/// Holds the library's input lock on another thread until released.
class InputLockHolder {
public:
    // Returns only once the other thread owns the lock. Without that wait the test could call the
    // library first and find the lock free.
    explicit InputLockHolder(goc::lib::InputTimedMutex& lock)
        : thread([this, &lock] {
              std::unique_lock<goc::lib::InputTimedMutex> held(lock);
              locked.set_value();
              std::unique_lock<std::mutex> wait(mutex);
              // The flag guards against spurious wake-ups and against a release that comes before
              // the wait has begun.
              released.wait(wait, [this] { return release; });
          })
    {
        locked.get_future().wait();
    }
    ~InputLockHolder()
    {
        {
            // Setting the flag under the mutex keeps the change from falling between the thread's
            // check and its sleep, where the notification would be lost.
            std::lock_guard<std::mutex> guard(mutex);
            release = true;
        }
        released.notify_one();
        // The thread uses the other members, so it has to end before they are destroyed.
        thread.join();
    }

private:
    std::promise<void> locked;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // Declared last so that the promise, mutex, condition and flag exist before the thread starts.
    std::thread thread;
};

TEST_F(BaseLibInputTest, AHeldInputLockDropsInputsAfter200msWithALineFromVerbosity1)
{
    // A local of the test body: the lock is free again before TearDown() calls destroyGraph().
    InputLockHolder holder(lib.getInputLock());
    {
        CapturedLog log(1);
        Clock::time_point start = Clock::now();
        EXPECT_FALSE(lib.addGlobalPose(absPose(1234, 1.0, 2.0, 0.0), 0));
        // 10 ms below the 200 ms wait, as tolerance for the timing.
        EXPECT_GE(millisecondsSince(start), 190.0);
        start = Clock::now();
        EXPECT_FALSE(lib.addOdometry(odometrySample(5678, 0.0), 0));
        EXPECT_GE(millisecondsSince(start), 190.0);
        EXPECT_FALSE(lib.updateGraph());
        ASSERT_EQ(log.records.size(), 3u);
        EXPECT_EQ(log.records[0].text, "1234 could not acquire mutex --> global pose from source 0 discarded.");
        EXPECT_EQ(log.records[0].level, 3);
        EXPECT_EQ(log.records[0].line, 128);
        EXPECT_EQ(log.records[0].file, "GraphOptCommon/code/GocBaseLib/src/GocBaseLib");
        EXPECT_EQ(log.records[1].text, "5678 could not acquire mutex --> odometry from source 0 discarded.");
        EXPECT_EQ(log.records[1].line, 66);
        EXPECT_EQ(log.records[2].text, "[updateGraph] could not acquire mutex --> graph not updated.");
        EXPECT_EQ(log.records[2].level, 2);
        EXPECT_EQ(log.records[2].line, 457);
    }
    // Lowering the verbosity silences the message only; the pose is still dropped.
    CapturedLog quiet(0);
    EXPECT_FALSE(lib.addGlobalPose(absPose(1234, 1.0, 2.0, 0.0), 0));
    EXPECT_TRUE(quiet.lines.empty());
    EXPECT_TRUE(lib.bufferedPoses().empty());
}

TEST(BaseLibLifecycle, ResetNeedsValidParameters)
{
    struct Case {
        const char* name;
        void (*change)(BaseLibParams&);
        bool valid;
    };
    // Each invalid row changes one field of the valid defaults, so a refusal can be traced to that
    // field.
    const Case cases[] = {
        {"defaults", [](BaseLibParams&) {}, true},
        {"no optimiser iteration", [](BaseLibParams& p) { p.numOptimizerIterations = 0; }, false},
        {"no vertex limit", [](BaseLibParams& p) { p.maxNumOptimizableVerticesUserDefined = 0; }, false},
        {"eleven sources", [](BaseLibParams& p) { p.globalPoseSrcsCnt = 11; }, false},
        {"no odometry window", [](BaseLibParams& p) { p.maxOdometrySampleAge_s = 0.0; }, false},
        {"unknown algorithm", [](BaseLibParams& p) { p.optimizationAlgorithmName = "gauss-newton"; }, false},
    };
    for (const Case& c : cases) {
        BaseLibParams params;
        c.change(params);
        BaseLib lib(&params);
        EXPECT_EQ(lib.reset(), c.valid) << c.name;
        lib.destroyGraph();
    }
}

TEST(BaseLibLifecycle, InitializeSetsTheVertexLimitAndTheStatisticsSources)
{
    BaseLibParams params;
    params.maxNumOptimizableVerticesUserDefined = 70;
    params.globalPoseSrcsCnt = 2;
    BaseLib lib(&params);
    // Still 50, not the 70 set above: the parameter is taken over by reset().
    EXPECT_EQ(lib.getCurrentVertexLimit(), 50u);
    EXPECT_FALSE(lib.initialize());  // no graph yet
    ASSERT_TRUE(lib.reset());
    EXPECT_EQ(lib.getCurrentVertexLimit(), 70u);
    EXPECT_EQ(lib.getLibInfo().getNumOfAbsSources(), 2u);
    EXPECT_EQ(lib.getLibInfo().getNumOfOdometrySources(), 1u);
    lib.removeVertexLimit();
    // No limit is expressed as the largest value of the type.
    EXPECT_EQ(lib.getCurrentVertexLimit(), std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(lib.reset());  // a second reset replaces the graph
    lib.destroyGraph();
}

}  // namespace
}  // namespace goc::lib
