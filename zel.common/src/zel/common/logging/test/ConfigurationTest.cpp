/*
 * Checks how configuration text becomes settings and how durations are read and written.
 * IniFileBasedLogManagerConfiguration starts from initial values, which entries in the text
 * replace. The duration operators turn a number and a unit word into milliseconds, and a count
 * back into a compound text. The tables set input and expected result side by side, with sizes in
 * bytes and durations in milliseconds.
 */
#include "zel/common/logging/DurationText.h"
#include "zel/common/logging/IniFileBasedLogManagerConfiguration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace zel::common::logging {
namespace {

TEST(Configuration, BuiltInText)
{
    // Pins the length, so that an edit to the built-in text is noticed even where no check below
    // covers it, as long as it changes the length.
    EXPECT_EQ(std::strlen(kBuiltInLoggingConfiguration), 411u);
    IniFileBasedLogManagerConfiguration configuration(kBuiltInLoggingConfiguration);
    EXPECT_TRUE(configuration.printTimeStamp());
    EXPECT_TRUE(configuration.printHeartBeat());
    EXPECT_FALSE(configuration.useBurstFilter());
    EXPECT_EQ(configuration.getHeartBeatDuration().getCount(), 1800000);
    EXPECT_EQ(configuration.getPattern("log/Errors.log"), "");
    EXPECT_EQ(configuration.getLoggerSpec("DefaultLogger"), "ara All log/Errors.log Error");
    EXPECT_EQ(configuration.getLoggerSpec("Misc"), "ara All log/Errors.log Error");
    EXPECT_EQ(configuration.getLoggerSpec("zel.common.logging"), "log/LoggingManager.log  All log/Errors.log Error");
    EXPECT_EQ(configuration.getLoggerSpec("sdk.pos.vp.pl"), "");
    // 1572864 is 1536 * 1024, the same size that an empty configuration text gives.
    EXPECT_EQ(configuration.getMaxFileSize("log/Errors.log"), 1572864u);
}

TEST(Configuration, MaximumFileSizes)
{
    struct Case {
        const char* value;
        std::uint64_t bytes;
    };
    // Values count in units of 1024 bytes, so "2" gives 2048. Text that is no number gives 0
    // rather than the initial 1572864.
    const Case cases[] = {{"100000", 102400000}, {"99999", 99999ull * 1024}, {"0", 0}, {"abc", 0}, {"2", 2048}};
    for (const Case& c : cases) {
        IniFileBasedLogManagerConfiguration configuration(std::string("[logging]\nMaxFileSize = ") + c.value + "\n");
        EXPECT_EQ(configuration.getMaxFileSize("x.log"), c.bytes) << c.value;
    }
    // An entry with the file's name in front wins over the general one, which still holds for
    // other files.
    IniFileBasedLogManagerConfiguration perFile("[logging]\nMaxFileSize = 2\nx.log.MaxFileSize = 3\n");
    EXPECT_EQ(perFile.getMaxFileSize("x.log"), 3072u);
    EXPECT_EQ(perFile.getMaxFileSize("y.log"), 2048u);
}

TEST(Configuration, FlagsAndOverrides)
{
    IniFileBasedLogManagerConfiguration configuration(
        "[logging]\nPrintTimeStamp = off\nPrintHeartBeat = 0\nBurstFilter = 1\nPattern = %m\n"
        "HeartBeatDuration = 1.5 h\nsdk = stdout Info\n");
    EXPECT_FALSE(configuration.printTimeStamp());
    EXPECT_FALSE(configuration.printHeartBeat());
    EXPECT_TRUE(configuration.useBurstFilter());
    EXPECT_EQ(configuration.getPattern("any"), "%m");
    EXPECT_EQ(configuration.getHeartBeatDuration().getCount(), 5400000);
    configuration.setLoggerSpec("sdk", "stderr Warn");
    EXPECT_EQ(configuration.getLoggerSpec("sdk"), "stderr Warn");
}

TEST(Configuration, EmptyTextKeepsTheInitialValues)
{
    IniFileBasedLogManagerConfiguration configuration("");
    EXPECT_EQ(configuration.getLoggerSpec("DefaultLogger"), "");
    EXPECT_EQ(configuration.getMaxFileSize("x"), 1572864u);
    EXPECT_TRUE(configuration.printTimeStamp());
    EXPECT_EQ(configuration.getHeartBeatDuration().getCount(), 1800000);
}

TEST(DurationText, WritesTheCompoundForm)
{
    struct Case {
        std::int64_t ms;
        const char* text;
    };
    // Units with a zero count are left out, except that zero itself prints as "0 sec". 90061001 is
    // 86400000 + 3600000 + 60000 + 1000 + 1. A negative count gets one sign in front of the whole
    // text.
    const Case cases[] = {{0, "0 sec"}, {60000, "1 min"}, {1800000, "30 min"}, {90061001, "1 d 1 h 1 min 1 sec 1 ms"},
                          {1500, "1 sec 500 ms"}, {-1500, "- 1 sec 500 ms"}};
    for (const Case& c : cases) {
        std::ostringstream out;
        out << units::Duration(c.ms);
        EXPECT_EQ(out.str(), c.text) << c.ms;
    }
    EXPECT_STREQ(durationUnitSymbol(7), "???");
}

TEST(DurationText, ExtremeCounts)
{
    std::ostringstream lowest;
    // The lowest 64-bit value has no positive counterpart, so simply negating it to print the
    // magnitude would overflow.
    lowest << units::Duration(std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(lowest.str(), "- 106751991167 d 7 h 12 min 55 sec 808 ms");

    for (const char* text : {"1e30 d", "-1e300 ms", "nan", "inf h"}) {
        std::istringstream in(text);
        // Starts at 5 so that the 0 expected below proves that the failed read overwrote the
        // value.
        units::Duration duration(5);
        in >> duration;
        EXPECT_EQ(duration.getCount(), 0) << text;
        EXPECT_TRUE(in.fail()) << text;
    }
}

TEST(DurationText, ReadsANumberAndAUnitWord)
{
    struct Case {
        const char* text;
        std::int64_t ms;
    };
    // A number without a unit counts as seconds; "1.5 h" is 1.5 * 3600000 = 5400000.
    const Case cases[] = {{"30 min", 1800000}, {"1.5 h", 5400000}, {"2", 2000},   {"250 ms", 250},
                          {"3 sec", 3000},     {"10 d", 864000000}, {"4 s", 4000}, {"-1.5 sec", -1500}};
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        units::Duration duration;
        in >> duration;
        EXPECT_EQ(duration.getCount(), c.ms) << c.text;
        EXPECT_FALSE(in.fail()) << c.text;
    }
    std::istringstream bad("x min");
    units::Duration duration(5);
    bad >> duration;
    EXPECT_EQ(duration.getCount(), 0);
    EXPECT_TRUE(bad.fail());
}

}  // namespace
}  // namespace zel::common::logging
