/*
 * Checks the public log interface from statement to captured record: rendering, contexts,
 * threshold, default context and threads. Most tests place a `CaptureSink` first, log through a
 * context and then read the sink's records. Contexts belong to the whole process and outlive a
 * test, so the tests use ids of their own to keep their records apart.
 */
#include "ara/log/capture.h"
#include "ara/log/logging.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using ara::log::LogLevel;
using ara::log::testing::CaptureSink;

namespace {

// Made during static initialisation, before InitLogging, as the logging framework's back end does.
ara::log::Logger& g_staticContext = ara::log::CreateLogger("STAT", "made before main");

TEST(PlatformLog, StatementRendersTypedArgumentsSeparatedByOneBlank)
{
    CaptureSink sink;
    auto& ctx = ara::log::CreateLogger("TST1", "test context");
    // The stream is a temporary destroyed at the semicolon, so its record is written before the
    // next statement runs.
    ctx.LogInfo() << "There are" << std::uint32_t{5} << "LVM Link data in the buffer.";
    ctx.LogDebug() << "received sigId =" << 10;
    // A typed pointer picks the `const char*` overload, the one that renders null as "(null)".
    const char* const missing = nullptr;
    // Goes through the integer widths with values near or beyond the signed limits: 200 would be
    // negative as a signed byte, and 4000000000 does not fit a signed 32-bit number.
    ctx.LogInfo() << "value" << std::int8_t{-5} << std::uint8_t{200} << std::int16_t{-300} << std::uint16_t{60000}
                  << std::int32_t{-7} << std::uint32_t{4000000000u} << std::int64_t{-9000000000}
                  << std::uint64_t{18000000000000000000u} << 1.5f << 0.25 << true << 'c' << std::string("end")
                  << std::string_view("view") << missing;
    const auto records = sink.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].contextId, "TST1");
    EXPECT_EQ(records[0].level, LogLevel::kInfo);
    EXPECT_EQ(records[0].text, "There are 5 LVM Link data in the buffer.");
    EXPECT_EQ(records[0].arguments,
              (std::vector<std::string>{"There are", "5", "LVM Link data in the buffer."}));
    EXPECT_EQ(records[1].level, LogLevel::kDebug);
    EXPECT_EQ(records[1].text, "received sigId = 10");
    EXPECT_EQ(records[2].text, "value -5 200 -300 60000 -7 4000000000 -9000000000 18000000000000000000 1.5 0.25 "
                               "true c end view (null)");
    // The word "value" and the 15 pieces after it.
    EXPECT_EQ(records[2].arguments.size(), 16u);
    EXPECT_EQ(records[2].arguments[1], "-5");
}

TEST(PlatformLog, SingleArgumentIsWrittenAsItStands)
{
    CaptureSink sink;
    auto& ctx = ara::log::CreateLogger("TST5", "one argument");
    // Leading blanks and line ends belong to the argument; rendering neither trims nor escapes
    // them.
    ctx.LogInfo() << " started\n";
    ctx.LogWarn() << std::string("x  y");
    const auto records = sink.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, " started\n");
    EXPECT_EQ(records[0].arguments, std::vector<std::string>{" started\n"});
    EXPECT_EQ(records[1].text, "x  y");
}

// The id alone identifies a context: the second call returns the first object, and its description
// is not taken over.
TEST(PlatformLog, SameContextIdGivesSameLogger)
{
    auto& a = ara::log::CreateLogger("SAME", "first");
    auto& b = ara::log::CreateLogger("SAME", "second");
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.Description(), "first");
}

TEST(PlatformLog, ThresholdFiltersAndLevelQueryAgrees)
{
    CaptureSink sink(LogLevel::kWarn);
    auto& ctx = ara::log::CreateLogger("TST2", "test context");
    EXPECT_TRUE(ctx.IsLogEnabled(LogLevel::kFatal));
    EXPECT_TRUE(ctx.IsLogEnabled(LogLevel::kWarn));
    EXPECT_FALSE(ctx.IsLogEnabled(LogLevel::kInfo));
    // `kOff` serves as a threshold, not as the level of a record, so asking for it gives false.
    EXPECT_FALSE(ctx.IsLogEnabled(LogLevel::kOff));
    ctx.LogError() << "kept";
    ctx.LogInfo() << "dropped";
    ctx.LogVerbose() << "dropped";
    // The two dropped statements got a null logger when they began, so they leave no record, not
    // even an empty one.
    EXPECT_EQ(sink.texts("TST2"), std::vector<std::string>{"kept"});
}

TEST(PlatformLog, DefaultContextFunctionsAndStaticContext)
{
    CaptureSink sink;
    ara::log::LogFatal() << "f";
    ara::log::LogError() << "e";
    ara::log::LogWarn() << "w";
    ara::log::LogInfo() << "i";
    g_staticContext.LogInfo() << "static";
    // The sink filters by context id and keeps the order of writing, so "static" does not appear
    // among these.
    EXPECT_EQ(sink.texts(ara::log::kDefaultContextId), (std::vector<std::string>{"f", "e", "w", "i"}));
    EXPECT_EQ(sink.count(ara::log::kDefaultContextId, LogLevel::kFatal, "f"), 1u);
    EXPECT_EQ(sink.texts("STAT"), std::vector<std::string>{"static"});
}

// Each statement collects its pieces in its own stream and passes them on in one call, so threads
// can mix whole records but not pieces.
TEST(PlatformLog, RecordsOfManyThreadsNeverInterleave)
{
    CaptureSink sink;
    auto& ctx = ara::log::CreateLogger("TST3", "threads");
    constexpr int kThreads = 4;
    constexpr int kRecords = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is copied because the loop changes it while the threads run; `ctx` is a process-long
        // object and can be shared by reference.
        threads.emplace_back([&ctx, t] {
            for (int i = 0; i < kRecords; ++i) {
                ctx.LogInfo() << "thread" << t << "piece" << i << "end";
            }
        });
    }
    // Joining first makes sure that the 4 * 200 = 800 records are there before they are counted.
    for (auto& th : threads) {
        th.join();
    }
    const auto texts = sink.texts("TST3");
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(kThreads * kRecords));
    for (const auto& text : texts) {
        EXPECT_EQ(text.rfind("thread ", 0), 0u);
        // The last four characters are the separator and "end"; a foreign piece at either end of
        // the text would show here or in the check above.
        EXPECT_EQ(text.substr(text.size() - 4), " end");
    }
}

TEST(PlatformLog, InitLoggingSetsThreshold)
{
    // No sink here: a sink is given a threshold of its own, while this test is about the one
    // `InitLogging` sets.
    ara::log::InitLogging("TAPP", "test application", LogLevel::kInfo, ara::log::LogMode::kRemote, "");
    auto& ctx = ara::log::CreateLogger("TST4", "init");
    EXPECT_TRUE(ctx.IsLogEnabled(LogLevel::kInfo));
    EXPECT_FALSE(ctx.IsLogEnabled(LogLevel::kDebug));
}

}  // namespace
