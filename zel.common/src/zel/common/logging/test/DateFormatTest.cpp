/*
 * Formats known points in time with date patterns and compares the text. utc() turns calendar
 * fields into a TimeValue, and the fixture sets the time zone to UTC, so that the fields printed
 * are the ones put in. LogSimpleDateFormat is tested directly first, then LogDatePatternConverter,
 * which adds a default pattern and a form in milliseconds.
 */
#include "zel/common/logging/LogDatePatternConverter.h"
#include "zel/common/logging/LogSimpleDateFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace zel::common::logging {
namespace {

system::TimeValue utc(int year, int month, int day, int hour, int minute, int second, std::uint32_t micros)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    system::TimeValue value;
    // timegm reads the fields as UTC whatever TZ says, where mktime would use the local zone. The
    // offsets above are those of std::tm: years since 1900, months from 0.
    value.seconds = timegm(&fields);
    value.microseconds = micros;
    return value;
}

class DateFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        // Makes the C library take over the new TZ in place of a zone it has read before.
        tzset();
    }

    static std::string format(const std::string& pattern, const system::TimeValue& time)
    {
        std::string text;
        LogSimpleDateFormat(pattern).format(text, time);
        return text;
    }
};

TEST_F(DateFormatTest, TokensPrintTheirFields)
{
    struct Case {
        const char* pattern;
        system::TimeValue time;
        const char* expected;
    };
    // The hour letters differ in range: h turns 0 into 12 and 13 into 1, K turns 12 into 0, and k
    // turns 0 into 1 and 23 into 24. EEE and quotes are copied as they stand, while MMM prints
    // nothing.
    const Case cases[] = {
        {"HH:mm:ss.SSS", utc(2024, 2, 3, 7, 5, 9, 42000), "07:05:09.042"},
        {"yyyy-MM-dd", utc(2024, 2, 3, 0, 0, 0, 0), "2024-02-03"},
        {"yy", utc(2024, 2, 3, 0, 0, 0, 0), "2024"},
        {"y", utc(2024, 2, 3, 0, 0, 0, 0), "2024"},
        {"h:mm", utc(2024, 2, 3, 0, 30, 0, 0), "12:30"},
        {"h:mm", utc(2024, 2, 3, 13, 5, 0, 0), "1:05"},
        {"K", utc(2024, 2, 3, 12, 0, 0, 0), "0"},
        {"k", utc(2024, 2, 3, 0, 0, 0, 0), "1"},
        {"k", utc(2024, 2, 3, 23, 0, 0, 0), "24"},
        {"W", utc(2024, 2, 6, 0, 0, 0, 0), "0"},
        {"W", utc(2024, 2, 7, 0, 0, 0, 0), "1"},
        {"F", utc(2024, 2, 7, 0, 0, 0, 0), "-1"},
        {"FFF", utc(2024, 2, 7, 0, 0, 0, 0), "0-1"},
        {"MMM", utc(2024, 2, 7, 0, 0, 0, 0), ""},
        {"dd MMM", utc(2024, 2, 7, 0, 0, 0, 0), "07 "},
        {"EEE", utc(2024, 2, 7, 0, 0, 0, 0), "EEE"},
        {"'T'", utc(2024, 2, 7, 0, 0, 0, 0), "'T'"},
        {"", utc(2024, 2, 7, 0, 0, 0, 0), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format(c.pattern, c.time), c.expected) << c.pattern;
    }
}

TEST_F(DateFormatTest, ConverterOptions)
{
    LogEvent event;
    event.time = utc(2024, 2, 3, 7, 5, 9, 42000);
    for (const char* option : {"", "default"}) {
        std::string text;
        LogDatePatternConverter(option).format(event, text);
        EXPECT_EQ(text, "07:05:09.042") << option;
    }
    std::string text;
    LogDatePatternConverter("yyyy").format(event, text);
    EXPECT_EQ(text, "2024");
    event.time.seconds = 1700000000;
    event.time.microseconds = 123456;
    EXPECT_EQ(LogDatePatternConverter::UnixMillisFormatter().format(event.time), "1700000000123");
}

}  // namespace
}  // namespace zel::common::logging
