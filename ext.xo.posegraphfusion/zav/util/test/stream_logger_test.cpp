/*
 * Drives a separate StreamLogger and observes what leaves it, either through a capture of the
 * platform log or through sinks that record their lines. The tests cover the verbosity gate, the
 * mapping of levels, and the replacing and ownership of sinks. Each line is one chain from
 * message() to std::endl, and nothing reaches a sink before that end.
 */
#include "zav/util/StreamLogger.h"

#include "ara/log/capture.h"
#include "ara/log/logging.h"

#include <gtest/gtest.h>

#include <iomanip>

namespace ZAV::util {
namespace {

struct Written {
    std::string text;
    std::int32_t level;
    std::string file;
    std::int32_t line;
};

// Stores what arrives unchanged, including the file and line that the platform sink leaves out.
class RecordingOut : public ILoggerOut {
public:
    void write(const std::string& text, std::int32_t level, const std::string& file, std::int32_t line) override
    {
        lines.push_back({text, level, file, line});
    }
    std::vector<Written> lines;
};

/// A logger of its own, so the process-wide one stays untouched.
class StreamLoggerTest : public ::testing::Test {
protected:
    // Declared before the logger, so it exists when the logger's constructor installs the platform
    // sink and is destroyed after the logger.
    ara::log::testing::CaptureSink capture;
    StreamLogger logger;
};

// A line passes when verbosity >= threshold: at 0 the threshold 0 passes and 1 does not, at 1 the
// threshold 1 passes and 2 does not. The exact texts also show that a dropped line leaves nothing
// in front of the next one.
TEST_F(StreamLoggerTest, VerbosityStartsAtZeroAndGatesByThreshold)
{
    EXPECT_EQ(logger.getVerbosity(), 0);
    EXPECT_EQ(StreamLogger::global().getVerbosity(), 0);
    logger.message(2, 0, "f", 1) << "shown at 0" << std::endl;
    logger.message(2, 1, "f", 2) << "needs 1" << std::endl;
    logger.setVerbosity(1);
    logger.message(2, 1, "f", 3) << "now shown" << std::endl;
    logger.message(2, 2, "f", 4) << "needs 2" << std::endl;
    EXPECT_EQ(capture.texts("PGFL"), (std::vector<std::string>{"shown at 0", "now shown"}));
}

TEST_F(StreamLoggerTest, DefaultSinkMapsLevels)
{
    struct Case {
        std::int32_t level;
        ara::log::LogLevel platform;
    };
    // Levels 2 and 3 have their own platform level; those below and above them fall back to info.
    const Case cases[] = {
        {2, ara::log::LogLevel::kError}, {3, ara::log::LogLevel::kWarn}, {4, ara::log::LogLevel::kInfo},
        {1, ara::log::LogLevel::kInfo},  {0, ara::log::LogLevel::kInfo}, {6, ara::log::LogLevel::kInfo},
    };
    for (const Case& c : cases) {
        capture.clear();
        logger.message(c.level, 0, "GraphOptCommon/code/GocBaseLib/src/GraphMaintainer", 99) << "[op] text " << 7
                                                                                              << std::endl;
        const auto records = capture.records();
        ASSERT_EQ(records.size(), 1u) << c.level;
        EXPECT_EQ(records[0].contextId, "PGFL");
        EXPECT_EQ(records[0].level, c.platform) << c.level;
        EXPECT_EQ(records[0].text, "[op] text 7");  // no file, no line
    }
    // Asking for the same id with an empty description is expected to return the existing context,
    // with the description the logger gave it.
    EXPECT_EQ(ara::log::CreateLogger("PGFL", "").Description(), "ZAV StreamLogger");
}

TEST_F(StreamLoggerTest, CustomSinkGetsFileAndLine)
{
    RecordingOut out;
    // The slot takes a plain pointer: the logger does not own this local sink, and its platform
    // sink stays owned but idle.
    logger.output() = &out;
    // The precision of 3 turns 1.23456 into 1.23. std::flush goes through the same overload as
    // std::endl but must not end the line.
    logger.message(3, 0, "some/file", 42) << "a " << std::setprecision(3) << 1.23456 << std::flush << " b"
                                          << std::endl;
    logger.message(4, 0, "other", 7) << "second" << std::endl;
    ASSERT_EQ(out.lines.size(), 2u);
    EXPECT_EQ(out.lines[0].text, "a 1.23 b");
    EXPECT_EQ(out.lines[0].level, 3);
    EXPECT_EQ(out.lines[0].file, "some/file");
    EXPECT_EQ(out.lines[0].line, 42);
    EXPECT_EQ(out.lines[1].text, "second");  // the stream starts empty again
    EXPECT_TRUE(capture.texts("PGFL").empty());

    logger.output() = nullptr;
    logger.message(2, 0, "f", 1) << "dropped" << std::endl;
    EXPECT_EQ(out.lines.size(), 2u);
    EXPECT_TRUE(capture.texts("PGFL").empty());

    // The text is exactly "back", so the line dropped without a sink was cleared as well.
    logger.installPlatformSink();
    logger.message(2, 0, "f", 1) << "back" << std::endl;
    EXPECT_EQ(capture.texts("PGFL"), (std::vector<std::string>{"back"}));
}

TEST_F(StreamLoggerTest, AnInstalledSinkIsOwnedAndReleasedByTheNext)
{
    struct OwnedOut : RecordingOut {
        // The sink reports its own destruction through a flag that belongs to the test, so the
        // flag has to outlive the sink.
        explicit OwnedOut(bool& released) : released(released) {}
        ~OwnedOut() override { released = true; }
        bool& released;
    };
    bool firstReleased = false;
    auto first = std::make_unique<OwnedOut>(firstReleased);
    // Taken before the move, which leaves `first` empty. It may be used only until the next sink
    // is installed.
    OwnedOut* firstSink = first.get();
    logger.installOutput(std::move(first));
    EXPECT_EQ(logger.output(), firstSink);
    logger.message(2, 0, "f", 1) << "to the first" << std::endl;
    ASSERT_EQ(firstSink->lines.size(), 1u);
    EXPECT_EQ(firstSink->lines[0].text, "to the first");
    EXPECT_TRUE(capture.texts("PGFL").empty());

    bool secondReleased = false;
    logger.installOutput(std::make_unique<OwnedOut>(secondReleased));
    EXPECT_TRUE(firstReleased);
    EXPECT_FALSE(secondReleased);
    // Besides checking the release, this destroys the second sink while its flag still exists; the
    // fixture's logger outlives the test's local variables.
    logger.installPlatformSink();
    EXPECT_TRUE(secondReleased);
}

}  // namespace
}  // namespace ZAV::util
