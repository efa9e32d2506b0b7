// ToolFixture: a positioning tool with a configuration whose engine file is written into a
// scratch directory, and the engine's standard system file of the tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ToolTestSupport.h"
#include "veskcore/positioning/PositioningConfig.h"
#include "veskcore/positioning/PositioningTool.h"
#include "veskcore/positioning/StringUtil.h"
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

}  // namespace veskcore::test
