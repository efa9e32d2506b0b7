// The engine's configuration file of the pos process: a damaged one is one error naming it.
#include "PosChild.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace process_testing {
namespace {

/// The error lines of the log.
std::vector<std::string> errorLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find(" error: ") != std::string::npos || line.find(" fatal: ") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Each damaged engine file gives one error, naming the file, the line and what is wrong, and
// the run goes on without the engine.
TEST(PosProcess, ADamagedEngineFileIsOneErrorNamingItsFault)
{
    struct Case {
        std::string text;
        const char* fault;
        bool folder = false;  ///< vp.ini a folder instead
    };
    const Case cases[] = {
        {"[VP System]\nGPS = Nonexistent GPS\n[VP SYS]\n[VP PL]\n[VP FL]\n[VP DIL]\n",
         "line 2: unknown object 'Nonexistent GPS' in section [VP System]"},
        {"[VP System]\nGPS = Trimble GPS\n[VP SYS]\n[VP PL]\n[VP FL]\n[VP DIL]\n[Trimble GPS]\nVPBUFFERSIZE = fifty\n",
         "line 8: VPBUFFERSIZE: 'fifty' is not a number"},
        {std::string("\x89PNG\r\n\x1a\n\0\0", 10), "line 2: not text (byte 0x1A in column 1)"},
        {"[VP System]\nGPS Trimble GPS\n[VP SYS]\n[VP PL]\n[VP FL]\n[VP DIL]\n",
         "line 2: entry without '=': GPS Trimble GPS"},
        {"", "a folder, not a file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        PosChild pos;
        {
            std::ofstream storage(pos.storageFolder() / "POS_Key_Value_Port.json");
            storage << R"({"formatVersion": 1, "values": {"sdkPositioningEnabled": {"type": "bool", "value": true}}})";
        }
        if (c.folder) {
            std::filesystem::create_directory(pos.folder() / "vp.ini");
        } else {
            std::ofstream(pos.folder() / "vp.ini", std::ios::binary) << c.text;
        }
        pos.start();
        ASSERT_TRUE(pos.waitForState("kRunning")) << pos.log();
        ASSERT_TRUE(pos.waitForLog("enter phmClientImpl::init()")) << pos.log();
        const auto errors = errorLines(pos.log());
        std::size_t named = 0;
        for (const std::string& line : errors) {
            named += line.find(std::string("Engine configuration file not read, the engine is not built: vp.ini: ") +
                               c.fault) != std::string::npos;
            EXPECT_EQ(line.find("VPEH"), std::string::npos) << line;  // the engine is not tried
        }
        EXPECT_EQ(named, 1u) << pos.log();
        EXPECT_TRUE(pos.running());
        pos.signal(SIGTERM);
        EXPECT_EQ(pos.waitForExit(), 0) << pos.log();
    }
}

}  // namespace
}  // namespace process_testing
