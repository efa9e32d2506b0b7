/*
 * Runs log events through patterns and name abbreviations and compares the resulting text.
 * formatWith parses a pattern into formatters, which append to one string in pattern order;
 * makeEvent supplies the fixed logger "x.y" and application "app". The abbreviator tests skip the
 * pattern and call LogNameAbbreviator directly.
 */
#include "zel/common/logging/LogConverterFactory.h"
#include "zel/common/logging/LogFieldConverters.h"
#include "zel/common/logging/LogNameAbbreviator.h"
#include "zel/common/logging/LogPatternParser.h"

#include "zel/common/errors/InvalidArgumentException.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zel::common::logging {
namespace {

std::string formatWith(const std::string& pattern, const LogEvent& event)
{
    std::string text;
    for (const auto& formatter : LogPatternParser().parse(pattern)) {
        formatter->format(event, text);
    }
    return text;
}

LogEvent makeEvent(LogLevel level, const std::string& message)
{
    LogEvent event;
    event.loggerName = "x.y";
    event.applicationName = "app";
    event.level = level;
    event.message = message;
    return event;
}

TEST(PrefixSuffixOption, SplitsAtTheFirstPercent)
{
    LogLiteralPatternConverter converter("");
    struct Case {
        const char* option;
        const char* prefix;
        const char* suffix;
    };
    const Case cases[] = {{"[%]", "[", "]"}, {"%.", "", "."}, {"<<", "<<", ""}, {"a%", "a", ""}, {"", "", ""}};
    for (const Case& c : cases) {
        converter.setOption(c.option);
        EXPECT_EQ(converter.prefix(), c.prefix) << c.option;
        EXPECT_EQ(converter.suffix(), c.suffix) << c.option;
    }
    converter.setOption("[%]");
    // The suffix goes before a line break at the end, so a decorated line still ends in one; the
    // break in the middle is left as it is.
    std::string text = "a\nb\n";
    converter.decorate(text);
    EXPECT_EQ(text, "[a\nb]\n");
}

TEST(Converters, FieldsAsTheTablesSay)
{
    struct Case {
        const char* pattern;
        LogLevel level;
        const char* message;
        const char* expected;
    };
    // The second option of %p lists names by level, starting with the one below Trace, so ",T"
    // names Trace alone and a level beyond the list prints nothing. With %h an empty text stays
    // empty, while a non-empty one gets the reset sequence even where no colour was set.
    const Case cases[] = {
        {"%a{%.}%c", LogLevel::Info, "", "app.x.y"},
        {"%p", LogLevel::Warn, "", "Warn"},
        {"%p", static_cast<LogLevel>(9), "", "???"},
        {"%p{%}{,T}", LogLevel::Trace, "", "T"},
        {"%p{%}{,T}", LogLevel::Info, "", ""},
        {"%p{%}{A,T,D,I,W,E,F,O}", LogLevel::Info, "", "I"},
        {"%p{%}{a,b}", LogLevel::Off, "", ""},
        {"%h{%m}", LogLevel::Error, "boom", "\x1b[31;1mboom\x1b[0m"},
        {"%h{%m}", LogLevel::Info, "boom", "boom\x1b[0m"},
        {"%h{%m}", LogLevel::Info, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatWith(c.pattern, makeEvent(c.level, c.message)), c.expected) << c.pattern;
    }
    LogEvent noApp = makeEvent(LogLevel::Info, "");
    // With no application name the "." suffix goes too, so no stray dot is left before the logger
    // name.
    noApp.applicationName.clear();
    EXPECT_EQ(formatWith("%a{%.}%c", noApp), "x.y");
}

TEST(Converters, BinaryMessagesAsBase64)
{
    LogEvent event = makeEvent(LogLevel::Info, "abc");
    event.messageKind = MessageKind::Binary;
    EXPECT_EQ(formatWith("%m", event), "YWJj");
    event.message = "ab";
    EXPECT_EQ(formatWith("%m", event), "YWI=");
    // Kind 2 prints no message text, yet the prefix and suffix remain, unlike those of the empty
    // application name above.
    event.messageKind = 2;
    EXPECT_EQ(formatWith("%m{[%]}", event), "[]");
}

TEST(Converters, NumbersAsHexadecimalAndMilliseconds)
{
    LogEvent event = makeEvent(LogLevel::Info, "");
    event.threadId = 255;
    EXPECT_EQ(formatWith("%t", event), "000000ff");
    event.time.seconds = 5;
    // Microseconds are cut to milliseconds, 123456 to 123, and %r leaves out the 5 seconds.
    event.time.microseconds = 123456;
    EXPECT_EQ(formatWith("x%r", event), "x123");
    event.time.seconds = 1700000000;
    EXPECT_EQ(formatWith("%d{unix_millis}", event), "1700000000123");

    // formatWith builds new converters on each call, so the changed variable is picked up: 42 is
    // 0x2a, while a value that is no number or an unset variable gives 0.
    setenv("ZEL_LOGDOMAIN", "42", 1);
    EXPECT_EQ(formatWith("%i", event), "0000002a");
    setenv("ZEL_LOGDOMAIN", "abc", 1);
    EXPECT_EQ(formatWith("%i", event), "00000000");
    unsetenv("ZEL_LOGDOMAIN");
    EXPECT_EQ(formatWith("%i", event), "00000000");
}

TEST(Converters, UnknownCharacterHasNoConverter)
{
    EXPECT_EQ(createConverter('q', {}), nullptr);
    EXPECT_EQ(createConverter('P', {}), nullptr);
    EXPECT_NE(createConverter('p', {}), nullptr);
}

TEST(Abbreviators, ShortenDottedNames)
{
    struct Case {
        const char* abbreviation;
        const char* name;
        const char* expected;
    };
    // A plain number keeps that many elements from the end, but at least one. With dots, fragments
    // shorten the elements in turn, the last fragment serves the remaining ones, and the final
    // element stays whole: "1*.2" cuts sdk to s plus the mark *, pos to po, and vp already fits. A
    // * without a number keeps an element as it is.
    const Case cases[] = {
        {"", "sdk.pos.vp.pl", "sdk.pos.vp.pl"},
        {" \t ", "sdk.pos.vp.pl", "sdk.pos.vp.pl"},
        {" 2 ", "sdk.pos.vp.pl", "vp.pl"},
        {"0", "sdk.pos.vp.pl", "pl"},
        {"1", "a.b.", "b."},
        {"12", "sdk.pos.vp.pl", "sdk.pos.vp.pl"},
        {"1.", "sdk.pos.vp.pl", "s.p.v.pl"},
        {"1~.*", "sdk.pos.vp.pl", "s~.pos.vp.pl"},
        {"0.", "sdk.pos.vp.pl", "...pl"},
        {"3.", "sdk.position.vp.pl", "sdk.pos.vp.pl"},
        {"1*.2", "sdk.pos.vp.pl", "s*.po.vp.pl"},
        {"1x2", "sdk.pos", "sx.pos"},
        {"1.", "plain", "plain"},
        {"2", "plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogNameAbbreviator::getAbbreviator(c.abbreviation)->abbreviate(c.name), c.expected)
            << "'" << c.abbreviation << "' on " << c.name;
    }
}

TEST(Abbreviators, PatternNeedsAFragment)
{
    EXPECT_THROW(PatternAbbreviator({}), errors::InvalidArgumentException);
}

}  // namespace
}  // namespace zel::common::logging
