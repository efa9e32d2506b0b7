// The engine's error output: its installation, one log line per written text, per thread.
#include "app/EngineErrorOutput.h"

#include "zel/pos/vp/vperrorhandling.h"

#include "ara/log/capture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using ara::log::LogLevel;

class EngineErrorOutputTest : public ::testing::Test {
protected:
    EngineErrorOutputTest() { writeEngineError(nullptr, nullptr, 0, 0, nullptr); }
    std::vector<std::string> lines() const { return log.texts("VPEH"); }
    static int write(const std::string& bytes)
    {
        return writeEngineError(&engineErrorOutput(), bytes.data(), static_cast<std::uint32_t>(bytes.size()), 1,
                                nullptr);
    }
    static std::string length(std::uint16_t n) { return std::string(reinterpret_cast<const char*>(&n), 2); }

    ara::log::testing::CaptureSink log;
};

TEST_F(EngineErrorOutputTest, TheFirstCallInstallsTheOutputWithOnlyItsWriteCallback)
{
    utIO_o& output = engineErrorOutput();
    EXPECT_EQ(engineErrorOutputHandle.load(), &output);
    EXPECT_EQ(output.ui16Signature, UT_IO_SIGNATURE);
    EXPECT_EQ(output.ui32State, UT_IO_STATE_CREATED);
    EXPECT_EQ(output.ui32Mode, 0u);
    EXPECT_EQ(output.callbacks.pfWrite, &writeEngineError);
    EXPECT_EQ(output.callbacks.pfOpen, nullptr);
    EXPECT_EQ(output.callbacks.pfRead, nullptr);
    EXPECT_EQ(output.callbacks.pfReadToDelimiter, nullptr);
    EXPECT_TRUE(lines().empty()) << "the set-up call logs nothing";
}

TEST_F(EngineErrorOutputTest, EachTextOfTheEngineIsOneErrorLineWithoutItsLength)
{
    EXPECT_EQ(utIOWriteString(engineErrorOutputHandle.load(), "    vpsysbuild.cpp#  348(         -3):open failed\n"),
              52);
    EXPECT_EQ(utIOWriteString(engineErrorOutputHandle.load(), "ab"), 4);
    EXPECT_EQ(lines(), (std::vector<std::string>{"    vpsysbuild.cpp#  348(         -3):open failed", "ab"}));
    EXPECT_EQ(log.count("VPEH", LogLevel::kError, "ab"), 1u);
}

TEST_F(EngineErrorOutputTest, WritesWithoutBytesAnswerAllOnesAndLogNothing)
{
    const std::string text = "x";
    EXPECT_EQ(static_cast<std::uint32_t>(writeEngineError(&engineErrorOutput(), text.data(), 0, 1, nullptr)),
              kEngineErrorWriteRefused);
    EXPECT_EQ(static_cast<std::uint32_t>(writeEngineError(&engineErrorOutput(), nullptr, 5, 1, nullptr)),
              kEngineErrorWriteRefused);
    // An empty text is its length alone: nothing to log, and the next text is whole.
    EXPECT_EQ(utIOWriteString(engineErrorOutputHandle.load(), ""), 2);
    EXPECT_EQ(utIOWriteString(engineErrorOutputHandle.load(), "next"), 6);
    EXPECT_EQ(lines(), (std::vector<std::string>{"next"}));
}

TEST_F(EngineErrorOutputTest, AWriteNoLengthAnnouncedIsLoggedAsItStands)
{
    EXPECT_EQ(write("raw bytes"), 9);
    EXPECT_EQ(lines(), (std::vector<std::string>{"raw bytes"}));
}

TEST_F(EngineErrorOutputTest, TheAnnouncedLengthBelongsToTheThreadThatWroteIt)
{
    // Thread A announces its text, thread B writes a whole text, then A writes its text.
    std::thread([&] { EXPECT_EQ(write(length(5)), 2); }).join();
    std::thread([&] {
        EXPECT_EQ(write(length(2)), 2);
        EXPECT_EQ(write("bb"), 2);
    }).join();
    EXPECT_EQ(lines(), (std::vector<std::string>{"bb"}));
    EXPECT_EQ(write(length(3)), 2);
    EXPECT_EQ(write("ccc"), 3);
    EXPECT_EQ(lines(), (std::vector<std::string>{"bb", "ccc"}));
}

}  // namespace
