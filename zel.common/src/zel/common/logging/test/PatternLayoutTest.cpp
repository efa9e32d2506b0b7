/*
 * Formats one fixed event with many patterns and compares the exact text. The fixture pins the
 * time zone and fills in the event; format() then parses a pattern into a new layout without a
 * module selector and returns the line. Further tests call the option scanner directly, or give
 * the layout a selector that picks the pattern by application name.
 */
#include "zel/common/logging/LogPatternParser.h"
#include "zel/common/logging/ModulePatternSelector.h"
#include "zel/common/logging/PatternLogLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace zel::common::logging {
namespace {

class PatternLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        // The C library takes over a changed TZ here; without it, local times could still follow
        // the machine's zone.
        tzset();
        event.loggerName = "sdk.pos.vp.pl";
        event.applicationName = "app";
        event.level = LogLevel::Info;
        event.message = "started";
        event.time.seconds = 12 * 3600 + 34 * 60 + 56;  // 12:34:56 UTC on 1 January 1970
        event.time.microseconds = 789000;
    }

    std::string format(const std::string& pattern) const
    {
        std::string text;
        PatternLogLayout(pattern, nullptr).format(text, event);
        return text;
    }

    LogEvent event;
};

TEST_F(PatternLayoutTest, DefaultPatternGivesTheStandardLine)
{
    std::string text;
    PatternLogLayout().format(text, event);
    // The level is wrapped in its brackets first and padded afterwards: "[Info]" has six
    // characters and gets one space to reach seven, "[Debug]" needs none and "[All]" gets two.
    EXPECT_EQ(text, "12:34:56.789\t [Info]\t[app.sdk.pos.vp.pl]\tstarted");
    EXPECT_EQ(text, format("%d{HH:mm:ss.SSS}\t%7p{[%]}\t[%a{%.}%c]\t%m"));
    // With no application name, %a{%.} yields nothing at all, so its dot disappears too.
    event.applicationName.clear();
    event.level = LogLevel::Debug;
    // An empty pattern selects the default one.
    EXPECT_EQ(format(""), "12:34:56.789\t[Debug]\t[sdk.pos.vp.pl]\tstarted");
    event.level = LogLevel::All;
    EXPECT_EQ(format(""), "12:34:56.789\t  [All]\t[sdk.pos.vp.pl]\tstarted");
}

TEST_F(PatternLayoutTest, DefaultWithoutTimeStamp)
{
    EXPECT_EQ(std::string(PatternLogLayout::defaultPattern(false)), "%7p{[%]}\t[%a{%.}%c]\t%m");
    EXPECT_EQ(std::string(PatternLogLayout::defaultPattern(true)).size(), 39u);
}

struct PatternCase {
    const char* pattern;
    const char* message;
    const char* expected;
};

TEST_F(PatternLayoutTest, ScannerFollowsTheGrammar)
{
    // A maximum width keeps the end of the text: "%.3c" turns "sdk.pos.vp.pl" into ".pl", and
    // "%5.3m" cuts "abcdef" to "def" without padding it back to five. A malformed conversion stays
    // as literal text, while an unknown letter vanishes with its options. Options must follow
    // without a gap: "{2}" keeps the last two name parts, but after a space it is plain text. A
    // final newline in the message moves behind the closing bracket.
    const PatternCase cases[] = {
        {"100%%", "x", "100%"},
        {"50%", "x", "50%"},
        {"%-7p|", "x", "Info   |"},
        {"%7p|", "x", "   Info|"},
        {"%.3c", "x", ".pl"},
        {"%5.3m", "abcdef", "def"},
        {"%5.3m", "a", "    a"},
        {"%.x rest", "x", "%.x rest"},
        {"%-5", "x", "%-5"},
        {"%.", "x", "%."},
        {"%q{opt}X", "x", "X"},
        {"%d{HH:mm", "x", "12:34:56.789HH:mm"},
        {"%c{[%]}{2}", "x", "[vp.pl]"},
        {"%c{[%]} {2}", "x", "[sdk.pos.vp.pl] {2}"},
        {"%h{%d{HH:mm} %m}", "boom", "12:34 boom\x1b[0m"},
        {"%m{[%]}", "done\n", "[done]\n"},
        {"%m{[%]}", "", "[]"},
        {"x%r", "m", "x789"},
        {"%--3m|", "a", "a  |"},
    };
    for (const PatternCase& c : cases) {
        event.message = c.message;
        EXPECT_EQ(format(c.pattern), c.expected) << c.pattern;
    }
}

TEST_F(PatternLayoutTest, WidthsStopAtTheCap)
{
    const std::size_t cap = LogFormattingInfo::kMaxPatternWidth;
    event.message = "abc";
    EXPECT_EQ(format("%4000000000m").size(), cap);
    // This number does not fit into 64 bits and must still end at the cap. The extra character is
    // the literal bar.
    EXPECT_EQ(format("%-99999999999999999999m|").size(), cap + 1);
    // 2^32 once wrapped to a maximum width of 0, which dropped the whole field
    EXPECT_EQ(format("%.4294967296m"), "abc");
    // The minimum lies just above the cap, yet the cut to the last two characters decides the
    // result.
    EXPECT_EQ(format("%4097.2m"), "bc");
    const std::string longMessage(cap + 10, 'x');
    event.message = longMessage;
    // The first ten characters are dropped, because the cap limits the maximum width too and the
    // end is kept.
    EXPECT_EQ(format("%.99999m"), longMessage.substr(10));
    // ordinary widths, up to the cap itself, are kept as written
    event.message = "abc";
    EXPECT_EQ(format("%4096m").size(), cap);
    EXPECT_EQ(format("%4095m").size(), cap - 1);
    // The leading zero is just a digit of the width, not a request for zero padding: nine spaces
    // and three letters make twelve.
    EXPECT_EQ(format("%012m|"), "         abc|");
}

TEST_F(PatternLayoutTest, OptionsFollowBracesDirectly)
{
    const LogPatternParser parser;
    std::vector<std::string> options;
    const std::string pattern = "%h{%d{HH:mm} %m}";
    // Scanning starts at the brace after "%h" and returns the position behind the last option. The
    // inner braces are counted, so the first '}' does not end the option.
    EXPECT_EQ(parser.extractOptions(pattern, 2, options), pattern.size());
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0], "%d{HH:mm} %m");

    options.clear();
    EXPECT_EQ(parser.extractOptions("c{[%]}{2}", 1, options), 9u);
    EXPECT_EQ(options, (std::vector<std::string>{"[%]", "2"}));

    options.clear();
    // Position 2 lies just behind the brace, so "HH:mm" is then read as literal text.
    EXPECT_EQ(parser.extractOptions("d{HH:mm", 1, options), 2u);  // no closing brace: the brace is dropped
    EXPECT_TRUE(options.empty());
}

TEST_F(PatternLayoutTest, ModuleSelectorChoosesByApplication)
{
    // The selector takes precedence over the layout's own pattern, and applications without an
    // entry use "default".
    auto selector = std::make_shared<ModulePatternSelector>(
        std::map<std::string, std::string>{{"default", "%m"}, {"app", "%p %m"}});
    PatternLogLayout layout("%c ignored", selector);
    event.message = "text";
    std::string text;
    layout.format(text, event);
    EXPECT_EQ(text, "Info text");
    event.applicationName = "other";
    text.clear();
    layout.format(text, event);
    EXPECT_EQ(text, "text");

    // The application is still "other" here; with neither an entry nor a default, nothing is
    // written.
    PatternLogLayout withoutDefault("", std::make_shared<ModulePatternSelector>(
                                            std::map<std::string, std::string>{{"app", "%m"}}));
    text.clear();
    withoutDefault.format(text, event);
    EXPECT_EQ(text, "");
}

TEST_F(PatternLayoutTest, SetOptionKeepsTheParsedPattern)
{
    PatternLogLayout layout("%m", nullptr);
    // Only the reported pattern changes; formatting goes on with the "%m" parsed at construction.
    layout.setOption("Pattern", "%p");
    layout.setOption("Other", "%c");
    EXPECT_EQ(layout.getPattern(), "%p");
    std::string text;
    layout.format(text, event);
    EXPECT_EQ(text, "started");
}

}  // namespace
}  // namespace zel::common::logging
