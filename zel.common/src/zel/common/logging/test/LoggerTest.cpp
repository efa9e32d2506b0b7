/*
 * Drives loggers and writers against recording back ends and checks which events arrive, in what
 * order and with what content. A statement gathers its text in a stream and delivers one event
 * when it ends, so tests that hold a statement object put it in an inner block and look at the
 * back end afterwards. The fixture destroys the logging manager after its tests so that no state
 * carries over. Level text, kernel thread ids and the performance marker are checked without the
 * fixture.
 */
#include "RecordingBackEnd.h"

#include "zel/common/logging/Logger.h"
#include "zel/common/logging/LoggingManager.h"
#include "zel/common/logging/PerfMarker.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zel::common::logging {
namespace {

using testing::RecordingBackEnd;

class LoggerTest : public ::testing::Test {
protected:
    void TearDown() override { LoggingManager::destroyInstance(); }

    // The writer is built directly instead of through the manager, so it starts without back ends
    // and each test chooses its own levels.
    std::shared_ptr<LogWriter> writer = std::make_shared<LogWriter>("sdk.pos.vp.pl");
    Logger logger{writer};
};

TEST(LogLevelText, PrintsAndReadsExactNames)
{
    std::ostringstream out;
    out << LogLevel::Warn << ' ' << static_cast<LogLevel>(9);
    EXPECT_EQ(out.str(), "Warn ???");
    struct Case {
        const char* word;
        LogLevel level;
    };
    // Reading is case sensitive. Both "warn" and the empty word give Trace, which shows that an
    // unknown word overwrites the variable instead of leaving it alone.
    const Case cases[] = {{"Warn", LogLevel::Warn}, {"warn", LogLevel::Trace}, {"Off", LogLevel::Off},
                          {"All", LogLevel::All}, {"", LogLevel::Trace}};
    for (const Case& c : cases) {
        std::istringstream in(c.word);
        // No case expects Fatal, so a read that failed to assign would be noticed.
        LogLevel level = LogLevel::Fatal;
        in >> level;
        EXPECT_EQ(level, c.level) << c.word;
    }
}

TEST_F(LoggerTest, EventsReachTheBackEndsTheirLevelAllows)
{
    auto ara = std::make_shared<RecordingBackEnd>("ara");
    auto file = std::make_shared<RecordingBackEnd>("file");
    // The stricter back end goes in first on purpose: the Info event must still reach "ara" behind
    // it, giving two events there and one here.
    writer->addBackEnd(file, LogLevel::Error);
    writer->addBackEnd(ara, LogLevel::All);
    EXPECT_EQ(logger.getLevel(), LogLevel::All);

    ZEL_LOG(logger, LogLevel::Info, "info " << 1);
    ZEL_LOG(logger, LogLevel::Error, "error");
    ASSERT_EQ(ara->events().size(), 2u);
    ASSERT_EQ(file->events().size(), 1u);
    // events() returns a temporary copy of the list, so the element is copied out before that list
    // is gone.
    const LogEvent event = file->events()[0];
    EXPECT_EQ(event.message, "error");
    EXPECT_EQ(event.loggerName, "sdk.pos.vp.pl");
    EXPECT_EQ(event.level, LogLevel::Error);
    EXPECT_EQ(event.messageKind, MessageKind::Text);
    EXPECT_EQ(event.threadId, currentKernelThreadId());
    EXPECT_EQ(event.applicationName, LoggingManager::getInstance().getApplicationName());
    EXPECT_GT(event.time.seconds, 0);
    EXPECT_EQ(ara->events()[0].message, "info 1");
}

TEST(KernelThreadId, IsAskedAgainInAForkedChild)
{
    const std::int32_t parent = currentKernelThreadId();
    EXPECT_EQ(parent, static_cast<std::int32_t>(::syscall(SYS_gettid)));
    // The child's only thread has a new kernel id. An id remembered from the parent would be wrong
    // there, so the child compares its answer with a direct system call and reports through its
    // exit status.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const bool own = currentKernelThreadId() == static_cast<std::int32_t>(::syscall(SYS_gettid));
        ::_exit(own ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(currentKernelThreadId(), parent);
}

TEST_F(LoggerTest, EqualLevelsKeepInsertionOrderAndTheLowestSetsTheThreshold)
{
    std::vector<std::string> order;
    // All instances append their names to one shared list, which makes the order across back ends
    // visible; separate event lists could not show it.
    struct Ordered : RecordingBackEnd {
        Ordered(std::string n, std::vector<std::string>& o) : RecordingBackEnd(n), sink(o) {}
        void log(const LogEvent&) override { sink.push_back(m_name); }
        std::vector<std::string>& sink;
    };
    writer->addBackEnd(std::make_shared<Ordered>("warn1", order), LogLevel::Warn);
    EXPECT_EQ(logger.getLevel(), LogLevel::Warn);
    writer->addBackEnd(std::make_shared<Ordered>("warn2", order), LogLevel::Warn);
    writer->addBackEnd(std::make_shared<Ordered>("debug", order), LogLevel::Debug);
    writer->addBackEnd(std::make_shared<Ordered>("error", order), LogLevel::Error);
    // A null back end is ignored: had it counted, its All would have lowered the threshold below
    // Debug.
    writer->addBackEnd(nullptr, LogLevel::All);
    EXPECT_EQ(logger.getLevel(), LogLevel::Debug);
    EXPECT_TRUE(logger.isDebugEnabled());
    EXPECT_FALSE(logger.isTraceEnabled());
    // Fatal passes all four thresholds, so the list shows the full order: "debug" leads although
    // it was added third, and "warn1" stays ahead of "warn2".
    ZEL_LOG(logger, LogLevel::Fatal, "x");
    EXPECT_EQ(order, (std::vector<std::string>{"debug", "warn1", "warn2", "error"}));
}

TEST_F(LoggerTest, ClearedWriterIsOff)
{
    auto backEnd = std::make_shared<RecordingBackEnd>();
    writer->addBackEnd(backEnd, LogLevel::Trace);
    writer->clearBackEnds();
    EXPECT_EQ(backEnd->m_closed, 1);
    EXPECT_EQ(logger.getLevel(), LogLevel::Off);
    EXPECT_FALSE(logger.isFatalEnabled());
    {
        ScopedLogger statement = logger.log(LogLevel::Off);
        EXPECT_NE(statement.getStream(), nullptr);  // 7 >= 7, but nothing receives it
    }
    EXPECT_TRUE(backEnd->events().empty());
}

TEST_F(LoggerTest, DisabledStatementHasNoStream)
{
    auto backEnd = std::make_shared<RecordingBackEnd>();
    writer->addBackEnd(backEnd, LogLevel::Warn);
    {
        ScopedLogger statement = logger.log(LogLevel::Info);
        EXPECT_EQ(statement.getStream(), nullptr);
        // Moving a disabled statement must not give it a stream.
        ScopedLogger moved(std::move(statement));
        EXPECT_EQ(moved.getStream(), nullptr);
    }
    {
        ScopedLogger statement = logger.log(LogLevel::Warn);
        *statement.getStream() << "kept";
        // Two destructors run at the end of this block, but the move took the stream away from the
        // source, so only the target has something to emit.
        ScopedLogger moved(std::move(statement));
        EXPECT_EQ(statement.getStream(), nullptr);
    }
    ASSERT_EQ(backEnd->events().size(), 1u);  // the moved statement emits once
    EXPECT_EQ(backEnd->events()[0].message, "kept");
}

TEST_F(LoggerTest, FixedFormStatements)
{
    auto backEnd = std::make_shared<RecordingBackEnd>();
    writer->addBackEnd(backEnd, LogLevel::Trace);
    logger.entry("init");
    logger.exit("init");
    logger.catching("load", std::runtime_error("bad"));
    // A null name still produces an event, with an empty message.
    logger.entry(nullptr);
    const auto events = backEnd->events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].message, "init - entry\n");
    EXPECT_EQ(events[0].level, LogLevel::Trace);
    EXPECT_EQ(events[1].message, "init - exit\n");
    EXPECT_EQ(events[2].message, "load - catching bad\n");
    EXPECT_EQ(events[2].level, LogLevel::Debug);
    EXPECT_EQ(events[3].message, "");

    auto other = std::make_shared<LogWriter>("other");
    auto debugOnly = std::make_shared<RecordingBackEnd>();
    other->addBackEnd(debugOnly, LogLevel::Debug);
    // entry() logs at Trace, which lies below this writer's Debug threshold.
    Logger(other).entry("init");
    EXPECT_TRUE(debugOnly->events().empty());
}

TEST_F(LoggerTest, BinaryEvent)
{
    auto backEnd = std::make_shared<RecordingBackEnd>();
    writer->addBackEnd(backEnd, LogLevel::Info);
    // The zero byte in the middle proves that the length is used and the data is not treated as a
    // C string, which would end after 'a'.
    const char bytes[] = {'a', '\0', 'b'};
    logger.logBinary(LogLevel::Info, bytes, sizeof bytes);
    logger.logBinary(LogLevel::Debug, bytes, sizeof bytes);
    ASSERT_EQ(backEnd->events().size(), 1u);
    EXPECT_EQ(backEnd->events()[0].message, std::string(bytes, 3));
    EXPECT_EQ(backEnd->events()[0].messageKind, MessageKind::Binary);
}

TEST(PerfMarker, HexadecimalNanoseconds)
{
    std::ostringstream out;
    writePerfMarker(out, 255);
    EXPECT_EQ(out.str(), "[PERF:0xff] ");
    std::ostringstream live;
    live << perfMarker;
    // Searching backwards from position 0 can match only at the start, so this is a prefix check;
    // the digits after it vary with the clock.
    EXPECT_EQ(live.str().rfind("[PERF:0x", 0), 0u);
}

}  // namespace
}  // namespace zel::common::logging
