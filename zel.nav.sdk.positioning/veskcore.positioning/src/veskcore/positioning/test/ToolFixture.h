// ToolFixture: a positioning tool with a configuration whose engine file is written into a
// scratch directory, the engine's standard system file of the tests, and DriveFixture: the same
// tool on the test road network fed with a drive.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ToolTestSupport.h"
#include "veskcore/positioning/PositioningConfig.h"
#include "veskcore/positioning/PositioningTool.h"
#include "veskcore/positioning/StringUtil.h"
#include "vpdrive/drivegenerator.h"
#include "vpdrive/roadnetwork.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpsignatures.h"

namespace veskcore::test {

/// The objects a drive's messages are for and the sections a build needs.
inline std::string standardSystemFile()
{
    return std::string("[VP System]\nGPS = ") + VP_HOST_NAME_GPS + "\nAngularVelocity = " + VP_HOST_NAME_ANGVEL +
           "\nTemperature = " + VP_HOST_NAME_TEMP + "\n\n[VP SYS]\n\n[VP PL]\n\n[VP FL]\n\n[VP DIL]\n\n[" +
           VP_HOST_NAME_GPS + "]\nVPBUFFERSIZE = 50\n[" + VP_HOST_NAME_ANGVEL + "]\n[" + VP_HOST_NAME_TEMP + "]\n";
}

class ToolFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        useSystemFile(standardSystemFile());
    }
    void TearDown() override
    {
        Error ignored;
        tool->destroySystem(&ignored);
    }

    void useSystemFile(const std::string& text)
    {
        config.setConfigFile(StringUtil::toWide(scratch.write("vp.ini", text)));
    }
    /// initialize with the configuration; true when nothing was reported.
    bool initialize()
    {
        Error error;
        tool->initialize(&config, &error);
        lastError = error;
        return error.isOk();
    }

    ScratchDirectory scratch;
    PositioningConfig config;
    std::unique_ptr<PositioningTool> tool = std::make_unique<PositioningTool>();
    Error lastError;
};

/// The engine built from the system file on the test network, fed with a drive.
class DriveFixture : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        network.setSegmentAdder(vpPLPoolAddPLSeg);
        network.install();
    }
    /// Feeds the drive's messages up to t and calculates at t.
    void runUntil(uint32_t end)
    {
        for (; next < drive.messages.size() && drive.messages[next].timeStamp <= end;) {
            const uint32_t epoch = drive.messages[next].timeStamp;
            for (; next < drive.messages.size() && drive.messages[next].timeStamp <= epoch; ++next) {
                const auto msg = vpdrive::toSensorMessage(drive.messages[next]);
                Error error;
                tool->processMessage(msg.get(), &error);
                ASSERT_TRUE(error.isOk()) << error.getNativeCode();
            }
            if (epoch % 1000 == 0) {
                Error error;
                tool->calculate(&error);
                ASSERT_TRUE(error.isOk()) << error.getNativeCode();
            }
        }
    }

    vpdrive::DriveConfig driveConfig;
    vpdrive::Drive drive = vpdrive::generateDrive(driveConfig);
    vpdrive::RoadNetwork network;
    std::size_t next = 0;
};

}  // namespace veskcore::test
