/*
 * Checks what the log back ends and the burst filter emit, by pointing them at things the test can
 * read back: a string stream, an ordinary file in place of the kernel log device, or the platform
 * log's capture sink. Where the burst filter counts, a ManualTime replaces the clock, so results
 * depend on the test's own steps and not on machine speed. Two KlogBackEnd tests run real threads,
 * because closing a shared back end must not overlap a record being written.
 */
#include "RecordingBackEnd.h"
#include "TempDirectory.h"

#include "zel/common/logging/AraLogBackEnd.h"
#include "zel/common/logging/BurstFilter.h"
#include "zel/common/logging/ChannelLogBackEnd.h"
#include "zel/common/logging/KlogBackEnd.h"
#include "zel/common/logging/PatternLogLayout.h"
#include "zel/common/logging/StreamRefLogBackEnd.h"

#include "ara/log/capture.h"
#include "ara/time/manual_time.h"

#include <gtest/gtest.h>

#include "zel/common/logging/LogWriter.h"
#include "zel/common/logging/Logger.h"
#include "zel/common/system/MutexGuard.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace zel::common::logging {
namespace {

LogEvent eventOf(LogLevel level, const std::string& message)
{
    LogEvent event;
    event.loggerName = "a";
    event.level = level;
    event.message = message;
    return event;
}

TEST(BurstFilter, HundredTokensPerTenSeconds)
{
    ara::time::testing::ManualTime clock;
    clock.setMilliseconds(1000);
    // Token time is burst divided by rate: 100 tokens at 10 per second give 10000 ms. In the next
    // test rate 0 is taken as 10, so a burst of 2 gives 200 ms.
    BurstFilter filter(true, 10, 100, FilterResult::Accept, FilterResult::Deny);
    EXPECT_EQ(filter.getTokenTime(), 10000u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(filter.filter(LogLevel::Info), FilterResult::Accept) << i;
        clock.advanceMilliseconds(1);
    }
    // The hundred calls at 1000 to 1099 used up the burst, so the call at 1100 is refused, even at
    // Fatal.
    EXPECT_EQ(filter.filter(LogLevel::Fatal), FilterResult::Deny);
    clock.advanceMilliseconds(10000);
    EXPECT_EQ(filter.filter(LogLevel::Info), FilterResult::Accept);
    EXPECT_EQ(filter.filter(LogLevel::Info), FilterResult::Deny);  // same millisecond
}

TEST(BurstFilter, ClockGoingBackRefusesOnce)
{
    ara::time::testing::ManualTime clock;
    clock.setMilliseconds(5000);
    BurstFilter filter(true, 0, 2, FilterResult::Accept, FilterResult::Deny);
    EXPECT_EQ(filter.getTokenTime(), 200u);  // rate 0 counts as 10
    EXPECT_EQ(filter.filter(LogLevel::Info), FilterResult::Accept);
    // One of the two tokens is still unused, so the refusal comes from the time jump alone; one
    // millisecond later the filter accepts again.
    clock.setMilliseconds(100);
    EXPECT_EQ(filter.filter(LogLevel::Info), FilterResult::Deny);
    clock.advanceMilliseconds(1);
    EXPECT_EQ(filter.filter(LogLevel::Info), FilterResult::Accept);
}

TEST(StreamBackEnd, SummaryOfDiscardedEventsComesFirst)
{
    ara::time::testing::ManualTime clock;
    clock.setMilliseconds(1000);
    std::ostringstream out;
    StreamRefLogBackEnd backEnd(out, true);
    backEnd.setLayout(std::make_shared<PatternLogLayout>("%c|%p|%m", nullptr));
    for (int i = 0; i < 100; ++i) {
        backEnd.log(eventOf(LogLevel::Info, "x"));
        clock.advanceMilliseconds(1);
    }
    backEnd.log(eventOf(LogLevel::Info, "dropped"));
    clock.advanceMilliseconds(10000);
    // Clears the hundred lines already let through, so the comparison sees the summary and the
    // event that triggers it. The summary passes through the same layout, with "stdout" as its
    // logger name and Info as its level.
    out.str("");
    backEnd.log(eventOf(LogLevel::Warn, "next\n"));
    EXPECT_EQ(out.str(), "stdout|Info|Discarded 1 messages due to high system load.\na|Warn|next\n");
}

TEST(StreamBackEnd, FilterOffPassesEverythingAndStopsAtNul)
{
    std::ostringstream out;
    StreamRefLogBackEnd backEnd(out);
    backEnd.setLayout(std::make_shared<PatternLogLayout>("%m", nullptr));
    for (int i = 0; i < 300; ++i) {
        backEnd.log(eventOf(LogLevel::Info, "x"));
    }
    EXPECT_EQ(out.str(), std::string(300, 'x'));
    out.str("");
    // The explicit length 5 keeps the bytes after the NUL in the string, so the cut to "ab"
    // happens in write and not in the constructor.
    backEnd.write(std::string("ab\0cd", 5));
    EXPECT_EQ(out.str(), "ab");
}

TEST(KlogBackEnd, OneRecordWithThePriorityPrefix)
{
    testing::TempDirectory dir;
    const std::string device = dir.file("kmsg");
    std::ofstream(device).close();
    KlogBackEnd backEnd(device);
    LogEvent event = eventOf(LogLevel::Warn, "careful");
    event.applicationName = "app";
    event.time.seconds = 1700000000;
    event.time.microseconds = 5000;
    backEnd.log(event);  // no layout set: nothing
    backEnd.setLayout(std::make_shared<PatternLogLayout>("%m", nullptr));
    backEnd.log(event);
    backEnd.log(eventOf(LogLevel::Fatal, "end"));
    std::ifstream in(device);
    std::stringstream content;
    content << in.rdbuf();
    // The time is in milliseconds: 1700000000 * 1000 + 5000 / 1000 = 1700000000005. The two
    // records stand back to back because nothing adds a line break.
    EXPECT_EQ(content.str(), "<132>1700000000005;Warn;app;a;careful<130>0;Fatal;;a;end");
    EXPECT_STREQ(KlogBackEnd::priorityPrefix(LogLevel::Trace), "<135>");
    EXPECT_STREQ(KlogBackEnd::priorityPrefix(LogLevel::Debug), "<134>");
}

std::string contentOf(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST(KlogBackEnd, CloseWaitsForTheWriterHoldingTheBackEnd)
{
    testing::TempDirectory dir;
    const std::string device = dir.file("kmsg");
    std::ofstream(device).close();
    KlogBackEnd backEnd(device);
    std::atomic<bool> closed{false};
    // Declared outside the block because the join has to come after the guard is gone; joining
    // while holding the mutex would wait for ever on close().
    std::thread closer;
    {
        system::MutexGuard writing(backEnd.getMutex());  // as a writer holds it around a record
        closer = std::thread([&] {
            backEnd.close();
            closed = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(closed) << "close went ahead while a record was being written";
    }
    closer.join();
    EXPECT_TRUE(closed);
}

TEST(KlogBackEnd, ReconfiguredSharerNeverWritesIntoAReusedDescriptor)
{
    // One logger writes; another that shares the back end is reconfigured over and over, which
    // closes it, and the descriptor number freed is taken by another file at once.
    testing::TempDirectory dir;
    const std::string device = dir.file("kmsg");
    const std::string other = dir.file("other");
    std::ofstream(device).close();
    std::ofstream(other).close();
    auto backEnd = std::make_shared<KlogBackEnd>(device);
    backEnd->setLayout(std::make_shared<PatternLogLayout>("%m", nullptr));
    LogWriter writing("writing");
    writing.addBackEnd(backEnd, LogLevel::Info);
    LogWriter reconfigured("reconfigured");

    std::atomic<bool> done{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        const LogEvent event = eventOf(LogLevel::Info, "record");
        while (!done) {
            writing.write(event);
            ++written;
        }
    });
    // 2000 rounds, and on until the writer has written while they run: on a loaded machine its
    // thread may not have started before the first 2000 are over.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < 2000 || (written == 0 && std::chrono::steady_clock::now() < deadline); ++i) {
        reconfigured.addBackEnd(backEnd, LogLevel::Info);
        reconfigured.clearBackEnds();
        // open() returns the lowest free descriptor number, so this is likely the one just closed;
        // a record written through a stale number would end up in this file.
        const int fd = ::open(other.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_NE(fd, -1);
        ::close(fd);
    }
    done = true;
    writer.join();
    EXPECT_EQ(contentOf(other), "");
    EXPECT_NE(contentOf(device).find("record"), std::string::npos);
}

TEST(KlogBackEnd, MissingDeviceDropsSilently)
{
    KlogBackEnd backEnd("/nonexistent/kmsg");
    backEnd.setLayout(std::make_shared<PatternLogLayout>("%m", nullptr));
    // Nothing can be read back here; the test passes if the failed open neither throws nor
    // crashes.
    backEnd.log(eventOf(LogLevel::Error, "lost"));
}

TEST(AraBackEnd, MessagesGoToTheDux3Context)
{
    ara::log::testing::CaptureSink sink;
    AraLogBackEnd backEnd;
    backEnd.log(eventOf(LogLevel::Info, "started\n"));
    backEnd.log(eventOf(LogLevel::Warn, "two\n\n"));
    backEnd.log(eventOf(LogLevel::Trace, "trace"));
    backEnd.log(eventOf(LogLevel::Off, "never"));
    // A value below the level range is dropped like Off, while Trace is delivered as kInfo. One
    // trailing line break is removed, so the text with two of them keeps one.
    backEnd.log(eventOf(static_cast<LogLevel>(-1), "never"));
    const auto records = sink.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].contextId, "DUX3");
    EXPECT_EQ(records[0].text, "started");
    EXPECT_EQ(records[0].level, ara::log::LogLevel::kInfo);
    EXPECT_EQ(records[1].text, "two\n");
    EXPECT_EQ(records[1].level, ara::log::LogLevel::kWarn);
    EXPECT_EQ(records[2].level, ara::log::LogLevel::kInfo);
}

// A writer at All whose only back end is the platform log formats only what the platform's
// threshold lets through; a second back end that takes everything keeps every level enabled.
TEST(AraBackEnd, StatementsBelowThePlatformThresholdAreNeverFormatted)
{
    ara::log::testing::CaptureSink sink(ara::log::LogLevel::kWarn);
    auto writer = std::make_shared<LogWriter>("a");
    writer->addBackEnd(std::make_shared<AraLogBackEnd>(), LogLevel::All);
    const Logger logger(writer);
    int formatted = 0;
    // Counts evaluations: ZEL_LOG must not touch its message argument for a disabled level, so
    // three enabled levels out of seven leave formatted at 3.
    auto text = [&formatted](const char* t) {
        ++formatted;
        return t;
    };
    struct Case {
        LogLevel level;
        bool enabled;
    };
    const Case cases[] = {{LogLevel::Trace, false}, {LogLevel::Debug, false}, {LogLevel::Info, false},
                          {LogLevel::Warn, true},   {LogLevel::Error, true},  {LogLevel::Fatal, true},
                          {LogLevel::Off, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(logger.isEnabledFor(c.level), c.enabled) << static_cast<int>(c.level);
        ZEL_LOG(logger, c.level, text("line"));
    }
    EXPECT_EQ(formatted, 3);
    EXPECT_EQ(sink.records().size(), 3u);

    auto recording = std::make_shared<RecordingBackEnd>();
    writer->addBackEnd(recording, LogLevel::Debug);
    // A level is enabled if at least one back end takes it: Debug passes through the recorder,
    // while Trace is below both the recorder's limit and the platform's threshold.
    EXPECT_FALSE(logger.isEnabledFor(LogLevel::Trace));
    EXPECT_TRUE(logger.isEnabledFor(LogLevel::Debug));
}

TEST(ChannelBackEnd, FramesTextForItsChannel)
{
    std::ostringstream out;
    ChannelLogBackEnd("5", out).write(std::string(300, 'x'));
    // A frame carries at most 252 bytes of text: 300 is split into 252 (0xfc) and 48 (0x30), with
    // a three-byte header in front of both parts.
    const std::string expected = std::string("\x80\x05\xfc", 3) + std::string(252, 'x') +
                                 std::string("\x80\x05\x30", 3) + std::string(48, 'x');
    EXPECT_EQ(out.str(), expected);

    out.str("");
    ChannelLogBackEnd("5:7", out).write("ab");
    // The sub-channel frame nests in the outer one, whose length 5 is the inner header of 3 plus 2
    // bytes of text. The literal is split before "ab" because the hexadecimal escape would
    // otherwise swallow the letters a and b.
    EXPECT_EQ(out.str(), std::string("\x80\x05\x05\x80\x07\x02" "ab", 8));

    out.str("");
    ChannelLogBackEnd("5:7", out).write("");
    EXPECT_EQ(out.str(), std::string("\x80\x05\x03\x80\x07\x00", 6));

    out.str("");
    ChannelLogBackEnd("x", out).write("plain");
    EXPECT_EQ(out.str(), "plain");
}

TEST(ChannelBackEnd, ArgumentParts)
{
    struct Case {
        const char* argument;
        std::uint32_t channel;
        std::uint32_t subChannel;
    };
    // A sub-channel counts after a valid channel and a colon: "5 7" loses the 7, and "x:3" gives 0
    // for both.
    const Case cases[] = {{"5:7", 5, 7}, {"5", 5, 0}, {"5 7", 5, 0}, {"", 0, 0}, {"x:3", 0, 0}};
    for (const Case& c : cases) {
        ChannelLogBackEnd backEnd(c.argument);
        EXPECT_EQ(backEnd.getChannel(), c.channel) << c.argument;
        EXPECT_EQ(backEnd.getSubChannel(), c.subChannel) << c.argument;
    }
}

}  // namespace
}  // namespace zel::common::logging
