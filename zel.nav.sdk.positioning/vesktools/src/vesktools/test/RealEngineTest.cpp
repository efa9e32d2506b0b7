// The live manager over the engine itself, on the test road network, fed with a drive.
#include <gtest/gtest.h>

#include <memory>

#include "EngineDouble.h"
#include "veskcore/positioning/DatabaseEvent.h"
#include "veskcore/positioning/StringUtil.h"
#include "veskcore/positioning/test/ToolFixture.h"
#include "vesktools/RealSensorPositioningManager.h"
#include "vpdrive/drivegenerator.h"
#include "vpdrive/roadnetwork.h"
#include "zel/pos/vp/vpplpool.h"

namespace vesktools {
namespace {

using testing::eventually;

/// A message type the engine has no object for.
struct UnknownMsg_t {
    std::uint32_t ui32TimeStamp;
};
using UnknownMsg = TSensorMsg<UnknownMsg_t, 99>;

class RealEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        network.setSegmentAdder(vpPLPoolAddPLSeg);
        network.install();
        auto* config = new veskcore::PositioningConfig();
        config->setConfigFile(veskcore::StringUtil::toWide(scratch.write("vp.ini", veskcore::test::standardSystemFile())));
        veskcore::Error error;
        ASSERT_TRUE(manager->init(config, &sensors, &error)) << error.getCode();
        manager->addListener(&listener, false, PositioningListener::kDefaultMask);
        manager->getDataProcessor().setPublishingEnabled(true);
        ASSERT_TRUE(manager->start(&error));
    }

    /// Hands the drive's messages up to end to the sensor manager and requests a calculation at
    /// every full second; waits for each to be published.
    void driveUntil(std::uint32_t end)
    {
        for (; next < drive.messages.size() && drive.messages[next].timeStamp <= end; ++next) {
            const std::uint32_t stamp = drive.messages[next].timeStamp;
            const auto msg = vpdrive::toSensorMessage(drive.messages[next]);
            sensors.handleMessage(msg.get());
            const bool lastOfEpoch = next + 1 == drive.messages.size() || drive.messages[next + 1].timeStamp != stamp;
            if (lastOfEpoch && stamp % 1000 == 0) {
                const std::size_t published = listener.count();
                sensors.triggerPositionCalculation();
                ASSERT_TRUE(eventually([&] { return listener.count() > published; })) << stamp;
            }
        }
    }

    veskcore::test::ScratchDirectory scratch;
    vpdrive::DriveConfig driveConfig;
    vpdrive::Drive drive = vpdrive::generateDrive(driveConfig);
    vpdrive::RoadNetwork network;
    std::size_t next = 0;
    testing::CountingSensorManager sensors;
    testing::KeepingListener listener;
    std::unique_ptr<RealSensorPositioningManager> manager = std::make_unique<RealSensorPositioningManager>();
};

TEST_F(RealEngineTest, HeldMessagesAreReplayedOnTheMapAndTheDriveIsMatched)
{
    driveUntil(driveConfig.startTimeMs + 8000);
    DataProcessor& processor = manager->getDataProcessor();
    EXPECT_GT(processor.getPendingMessageCount(), 0u);
    EXPECT_EQ(processor.getPendingCalculationCount(), 18);  // two for each request of the sensor path

    const veskcore::DatabaseEvent open(veskcore::DatabaseEvent::kOpen, nullptr, nullptr, nullptr, nullptr, "test", false);
    manager->postCommand(&open);
    ASSERT_TRUE(eventually([&] { return processor.getReplayPhase() == kReplayed; }));
    EXPECT_EQ(processor.getPendingMessageCount(), 0u);

    driveUntil(driveConfig.startTimeMs + 30000);
    const auto last = listener.seen().back();
    EXPECT_EQ(last.status, kStateRunning);
    EXPECT_GT(last.candidates, 0);
    EXPECT_EQ(last.probabilities.front(), 100);
    EXPECT_GT(last.speed, 0.0f);

    // A type the engine does not know is refused there; nothing else changes.
    const UnknownMsg unknown;
    veskcore::Error error;
    processor.handleMessage(&unknown, &error, kFreshMessage);
    EXPECT_EQ(error.getCode(), 61);
    EXPECT_EQ(processor.getPendingMessageCount(), 0u);
    driveUntil(driveConfig.startTimeMs + 32000);
    EXPECT_GT(listener.seen().back().candidates, 0);

    veskcore::Error shutdown;
    manager->shutdown(&shutdown);
    EXPECT_FALSE(processor.isRunning());
}

}  // namespace
}  // namespace vesktools
