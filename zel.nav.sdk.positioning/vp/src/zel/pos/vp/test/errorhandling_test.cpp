// Error printer, vpTrace and the VP log line.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "ara/time/manual_time.h"
#include "messagesink.h"
#include "vptestcontext.h"
#include "zel/common/logging/LogBackEnd.h"
#include "zel/common/logging/LogEvent.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vplogger.h"

using namespace vp_test;

namespace {

class ErrorPrinter : public ::testing::Test {
protected:
    // Declared ahead of out because out takes the address of ctx.utilities, and is therefore
    // destroyed before it.
    VPTestContext ctx;
    MemoryOutput out{&ctx.utilities};
};

// Builds the expected record line: file name right-aligned to 16 characters, line number to 5, the
// complete code to 11. "vpobject.cpp" has 12 characters and so gets four spaces in front. Callers
// pass the bare name, since the printer drops the directories.
std::string RecordLine(const char* file, unsigned line, int code, const char* text)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%16s#%5u(%11d):%s\n", file, line, code, text);
    return buf;
}

TEST_F(ErrorPrinter, PrintsEachRecordWithItsTracesAndEmptiesTheList)
{
    // The output has to be installed before the error is set, because printing happens inside
    // utErrSet. That is why the list is already empty on return.
    ErrorOutputGuard guard(out.hIO);
    const int code = utErrSet(ctx.hErr, 42, "/a/b/vpobject.cpp", 0, UT_ERR_SEV_FAILURE, VP_ERR_PARAM, "VPBUFFERSIZE");
    EXPECT_EQ(VP_ERR_PARAM, NumberOf(code));
    EXPECT_EQ(0, utErrGetCount(ctx.hErr));
    ASSERT_EQ(1u, out.strings().size());
    EXPECT_EQ(RecordLine("vpobject.cpp", 42, code, "VPBUFFERSIZE"), out.strings()[0]);
}

TEST_F(ErrorPrinter, TracesFollowTheirRecordOldestFirst)
{
    // Records stored while no output is installed are printed, oldest first, by the next error.
    const int first = utErrSet(ctx.hErr, 1, "x/first.cpp", 0, UT_ERR_SEV_FAILURE, 0x900C, "one");
    // A trace returns the code it was given and attaches to that code's record, so the record
    // count stays 1 after two traces.
    EXPECT_EQ(first, utErrTrace(ctx.hErr, 2, "x/trace.cpp", first, "up one"));
    EXPECT_EQ(first, utErrTrace(ctx.hErr, 3, "x/trace.cpp", first, "up two"));
    ASSERT_EQ(1, utErrGetCount(ctx.hErr));
    ErrorOutputGuard guard(out.hIO);
    const int second = utErrSet(ctx.hErr, 4, "second.cpp", 0, UT_ERR_SEV_WARNING, 0x9014, nullptr);
    const auto lines = out.strings();
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(RecordLine("first.cpp", 1, first, "one"), lines[0]);
    // A trace line has the same file and line columns as a record line, but no code in brackets.
    EXPECT_EQ("       trace.cpp#    2:up one\n", lines[1]);
    EXPECT_EQ("       trace.cpp#    3:up two\n", lines[2]);
    // A null text prints as an empty one.
    EXPECT_EQ(RecordLine("second.cpp", 4, second, ""), lines[3]);
    EXPECT_EQ(0, utErrGetCount(ctx.hErr));
}

TEST_F(ErrorPrinter, LinesAreCutAt512Bytes)
{
    ErrorOutputGuard guard(out.hIO);
    const std::string longText(600, 'x');
    (void)utErrSet(ctx.hErr, 7, "long.cpp", 0, UT_ERR_SEV_FAILURE, 0x900D, longText.c_str());
    ASSERT_EQ(1u, out.strings().size());
    // Uncut, the line would have 36 characters of prefix, 600 of text and a newline, 637 in all.
    // 512 bytes hold 511 characters and the terminator.
    EXPECT_EQ(511u, out.strings()[0].size());
    EXPECT_EQ(0u, out.strings()[0].find("        long.cpp#    7("));
}

TEST_F(ErrorPrinter, WithoutAnOutputNothingPrintsAndErrorsAreStillReturned)
{
    // The output is state shared by the whole process, so this holds only if earlier guards have
    // taken theirs away again.
    EXPECT_FALSE(vpErrOutputIsSet());
    const int code = VP_ERR_FAIL(ctx.hErr, VP_ERR_ID, "Invalid EventID");
    EXPECT_EQ(VP_ERR_ID, NumberOf(code));
    EXPECT_TRUE(out.strings().empty());
    EXPECT_EQ(1, utErrGetCount(ctx.hErr));
    ErrorOutputGuard guard(out.hIO);
    EXPECT_TRUE(vpErrOutputIsSet());
}

TEST_F(ErrorPrinter, TraceLinesCarryFileLineAndLevel)
{
    ErrorOutputGuard guard(out.hIO);
    // The fifth argument, -5, comes back as the result, so a caller can trace and return in one
    // statement. A disabled level gives 0 instead.
    EXPECT_EQ(-5, vpTrace(ctx.hErr, 12, "dir/vppl.cpp", 3, -5, "PL", "value %d", 7));
    ASSERT_EQ(1u, out.strings().size());
    EXPECT_EQ("        vppl.cpp#   12(TRL3):PL value 7\n", out.strings()[0]);
    // Level 34 and levels outside 0..37 are disabled.
    EXPECT_EQ(0, vpTrace(ctx.hErr, 1, "f.cpp", 34, -5, "", "x"));
    EXPECT_EQ(0, vpTrace(ctx.hErr, 1, "f.cpp", 38, -5, "", "x"));
    EXPECT_EQ(0, vpTrace(ctx.hErr, 1, "f.cpp", -1, -5, "", "x"));
    EXPECT_EQ(1u, out.strings().size());
}

TEST_F(ErrorPrinter, TraceWithoutOutputIsRecordedInTheList)
{
    EXPECT_EQ(3, vpTrace(ctx.hErr, 12, "vppl.cpp", 0, 3, "P", "%s", "t"));
    ASSERT_EQ(1, utErrGetCount(ctx.hErr));
    int32_t code = 0;
    ASSERT_GE(utErrGetCode(ctx.hErr, 0, &code), 0);
    utErrRecord_t* record = nullptr;
    ASSERT_EQ(0, utErrGetRecord(ctx.hErr, code, &record));
    // With no output, the trace line becomes the text of a record numbered VP_ERR_NULL_ARG,
    // without the newline that a printed line has.
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(code));
    EXPECT_STREQ("        vppl.cpp#   12(TRL0):P t", record->pszMessage);
    // No list and no output: nothing happens but the result.
    EXPECT_EQ(3, vpTrace(nullptr, 1, "vppl.cpp", 0, 3, "P", "t"));
}

using vp_test::MessageSink;

TEST(VPLogger, LinesStartWithTheTimeAndTheVPTimeStamp)
{
    using zel::common::logging::LogLevel;
    ara::time::testing::ManualTime time;
    time.setMilliseconds(123456);
    auto sink = std::make_shared<MessageSink>();
    zel::pos::vp::VPLogger logger("test.vp.logger", 3);
    // The back end is attached through a second Logger of the same name. It receives what the
    // VPLogger writes, because loggers of one name share their writer.
    zel::common::logging::Logger("test.vp.logger").getWriter()->addBackEnd(sink, LogLevel::Info);
    logger.setTimeStamp(777);
    VP_LOG(logger, LogLevel::Info, "DRPos " << 0 << ", " << 0);
    VP_LOG(logger, LogLevel::Debug, "not written");
    {
        // The inner scope ends the statement before the sink is counted. Its default level, 3,
        // passes the back end's Info threshold.
        auto statement = logger.logDefault();
        *statement.getStream() << "default";
    }
    ASSERT_EQ(2u, sink->messages.size());
    EXPECT_EQ("123456 VP-TS: 777 DRPos 0, 0", sink->messages[0]);
    EXPECT_EQ("123456 VP-TS: 777 default", sink->messages[1]);
    EXPECT_EQ(&zel::pos::vp::vpLoggerInstance(), &zel::pos::vp::vpLoggerInstance());
    EXPECT_EQ(3u, zel::pos::vp::vpLoggerInstance().getDefaultLevel());
    // The sink goes; the logging manager stays for the loggers that other tests already hold.
    zel::common::logging::Logger("test.vp.logger").getWriter()->clearBackEnds();
}

}  // namespace
