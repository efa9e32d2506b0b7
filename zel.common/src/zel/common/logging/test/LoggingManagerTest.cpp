/*
 * Exercises the logging manager from configuration text to finished back ends. A logger name is
 * resolved to a descriptor, a list of back end and level pairs; each back end text then yields a
 * stream, file, channel, asynchronous or factory-made object, which loggers share. The manager is
 * a process-wide instance, so the fixture destroys it before and after each test. Tests run in a
 * temporary working directory because the built-in configuration names relative log files.
 * Environment changes and factory registrations must come before the lookups that depend on them.
 */
#include "RecordingBackEnd.h"
#include "TempDirectory.h"

#include "zel/common/errors/InvalidArgumentException.h"
#include "zel/common/logging/AraLogBackEnd.h"
#include "zel/common/logging/AsyncLogBackEnd.h"
#include "zel/common/logging/ChannelLogBackEnd.h"
#include "zel/common/logging/FileBasedLogBackEnd.h"
#include "zel/common/logging/IniFileBasedLogManagerConfiguration.h"
#include "zel/common/logging/LoggingManager.h"
#include "zel/common/logging/StreamRefLogBackEnd.h"

#include "ara/log/capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zel::common::logging {
namespace {

using Entries = std::vector<LogWriter::Entry>;

class LoggingManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Some tests set this variable, and the application name is taken from it, so it is
        // cleared before a new manager comes into being.
        unsetenv(LoggingManager::kChannelVariable);
        LoggingManager::destroyInstance();
    }
    void TearDown() override { LoggingManager::destroyInstance(); }

    static LoggingManager& manager() { return LoggingManager::getInstance(); }

    static Entries backEndsOf(const std::string& name) { return manager().getLogger(name).getWriter()->getBackEnds(); }

    // As a member it is constructed before SetUp() and destroyed after TearDown(), so the manager
    // is gone before the working directory changes back and the files are deleted.
    testing::InTempDirectory m_cwd;
};

TEST_F(LoggingManagerTest, BuiltInConfigurationWiresEveryLogger)
{
    // The descriptor behind this name is "ara All log/Errors.log Error", and the entries appear as
    // pairs in that order.
    const Entries pl = backEndsOf("sdk.pos.vp.pl");
    ASSERT_EQ(pl.size(), 2u);
    EXPECT_EQ(pl[0].first, manager().getBackEnd("ara"));
    EXPECT_EQ(pl[0].second, LogLevel::All);
    EXPECT_EQ(pl[1].first, manager().getBackEnd("log/Errors.log"));
    EXPECT_EQ(pl[1].second, LogLevel::Error);
    EXPECT_NE(dynamic_cast<AraLogBackEnd*>(pl[0].first.get()), nullptr);
    EXPECT_NE(dynamic_cast<FileBasedLogBackEnd*>(pl[1].first.get()), nullptr);

    const Entries own = backEndsOf("zel.common.logging");
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].first, manager().getBackEnd("log/LoggingManager.log"));
    EXPECT_EQ(own[0].second, LogLevel::All);
    EXPECT_EQ(own[1].first, pl[1].first);  // one shared "log/Errors.log"

    // An empty name is replaced by "Misc", which gets the default back ends.
    const Logger unnamed = manager().getLogger("");
    EXPECT_EQ(unnamed.getWriter()->getName(), "Misc");
    EXPECT_EQ(unnamed.getWriter()->getBackEnds().size(), 2u);
    // Nothing here called configure(): asking for a logger was enough to load the built-in
    // configuration.
    EXPECT_TRUE(manager().isConfigured());
}

TEST_F(LoggingManagerTest, ErrorLinesReachTheirFileWhoseDirectoryIsCreated)
{
    ara::log::testing::CaptureSink sink;
    Logger logger("sdk.pos.vp.pl");
    ZEL_LOG(logger, LogLevel::Error, "broken" << std::endl);
    ZEL_LOG(logger, LogLevel::Info, "started" << std::endl);
    // The file is read while the manager is still alive, so the Error line must have left any
    // buffer without waiting for shutdown.
    std::ifstream errors("log/Errors.log");
    std::stringstream content;
    content << errors.rdbuf();
    EXPECT_NE(content.str().find("[Error]\t["), std::string::npos) << content.str();
    EXPECT_NE(content.str().find("sdk.pos.vp.pl]\tbroken\n"), std::string::npos);
    EXPECT_EQ(content.str().find("started"), std::string::npos);
    EXPECT_EQ(sink.count("DUX3", ara::log::LogLevel::kError, "broken"), 1u);
    EXPECT_EQ(sink.count("DUX3", ara::log::LogLevel::kInfo, "started"), 1u);
}

TEST_F(LoggingManagerTest, ConfigureUsesTheBuiltInTextWhateverPathIsNamed)
{
    // The named file exists and holds a different default, so "stdout Info" would show up below if
    // it were read.
    std::ofstream("other.ini") << "[other]\nDefaultLogger = stdout Info\n";
    EXPECT_TRUE(manager().configure("other.ini", "other"));
    EXPECT_EQ(manager().findLoggerSpec("a"), "ara All log/Errors.log Error");
}

TEST_F(LoggingManagerTest, SameNameSharesOneWriter)
{
    Logger a("sdk.pos");
    Logger b("sdk.pos");
    EXPECT_EQ(a.getWriter(), b.getWriter());
}

TEST_F(LoggingManagerTest, DescriptorsResolveThroughParentsAndApplication)
{
    manager().configureFromText(
        "[logging]\nsdk = stdout Warn\napp.x = stderr Debug\nDefaultLogger = stdout Info\nsingle = stdout\n");
    // There is no entry for the full name, so its parents are tried until "sdk" matches.
    EXPECT_EQ(manager().findLoggerSpec("sdk.pos.vp.pl"), "stdout Warn");
    EXPECT_EQ(manager().lookupLoggerSpec("sdk"), "stdout Warn");
    // lookupLoggerSpec() answers with an empty text when nothing matches, while findLoggerSpec()
    // goes on to DefaultLogger.
    EXPECT_EQ(manager().lookupLoggerSpec("other.a"), "");
    EXPECT_EQ(manager().findLoggerSpec("other"), "stdout Info");
    EXPECT_EQ(manager().getLogger("single").getLevel(), LogLevel::Off);  // no level word: no back end
    setenv(LoggingManager::kChannelVariable, "app", 1);
    LoggingManager::destroyInstance();
    manager().configureFromText("[logging]\napp.x = stderr Debug\n");
    EXPECT_EQ(manager().getApplicationName(), "app");
    // "x.y" has no entry of its own; with the application name "app" in front, its parent "app.x"
    // matches.
    EXPECT_EQ(manager().findLoggerSpec("x.y"), "stderr Debug");
}

TEST_F(LoggingManagerTest, WithoutConfigurationEveryLoggerGetsAraInfo)
{
    // Unlike getLogger(), these queries do not load the built-in configuration, so the fallback
    // descriptor and the default size are what they return.
    EXPECT_FALSE(manager().isConfigured());
    EXPECT_EQ(manager().findLoggerSpec("anything"), "ara Info");
    EXPECT_EQ(manager().getMaxFileSize("x.log"), 1572864u);
}

TEST_F(LoggingManagerTest, EmptyChannelVariableMeansProgramName)
{
    setenv(LoggingManager::kChannelVariable, "", 1);
    // The variable is set but empty, which counts the same as unset: glibc's program name without
    // its directory is used.
    EXPECT_EQ(manager().getApplicationName(), program_invocation_short_name);
}

TEST_F(LoggingManagerTest, ReconfigurationKeepsBackEndsOfUnchangedDescriptors)
{
    manager().configureFromText("[logging]\nDefaultLogger = stdout Info\n");
    Logger logger("a.b");
    const auto before = logger.getWriter()->getBackEnds();
    // The logger made earlier is not fetched again: its writer is refilled in place. "stdout"
    // keeps its back end object although its level changes from Info to Warn, and Warn, the lower
    // of the two levels, becomes the threshold.
    manager().configureFromText("[logging]\nDefaultLogger = stdout Warn stderr Error\n");
    const auto after = logger.getWriter()->getBackEnds();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].first, before[0].first);
    EXPECT_EQ(logger.getLevel(), LogLevel::Warn);
}

TEST_F(LoggingManagerTest, ShutdownLeavesLoggersDisabled)
{
    Logger logger("sdk.pos");
    EXPECT_EQ(logger.getLevel(), LogLevel::All);
    // The logger outlives the manager. Its writer remains valid but has lost its back ends, so the
    // level falls from All to Off.
    LoggingManager::destroyInstance();
    EXPECT_EQ(logger.getLevel(), LogLevel::Off);
    EXPECT_FALSE(manager().isConfigured());  // a new, unconfigured manager
}

TEST_F(LoggingManagerTest, BackEndGrammar)
{
    manager().configureFromText("[logging]\nx = stdout Info\n");
    EXPECT_EQ(manager().getBackEnd("stdout"), manager().getBackEnd("stdout"));
    EXPECT_NE(dynamic_cast<StreamRefLogBackEnd*>(manager().getBackEnd("stderr").get()), nullptr);
    // Back ends are told apart by their full text, so two spellings of one path give two objects.
    EXPECT_NE(manager().getBackEnd("file=/tmp/a.log"), manager().getBackEnd("/tmp/a.log"));
    // Only the first '=' separates the kind from the argument. An unknown kind such as "foo" is no
    // error and ends up as a file back end.
    EXPECT_NE(dynamic_cast<FileBasedLogBackEnd*>(manager().getBackEnd("file=a=b").get()), nullptr);
    EXPECT_NE(dynamic_cast<FileBasedLogBackEnd*>(manager().getBackEnd("foo=bar").get()), nullptr);
    auto* channel = dynamic_cast<ChannelLogBackEnd*>(manager().getBackEnd("logchannel=5:7").get());
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->getChannel(), 5u);
    EXPECT_EQ(channel->getSubChannel(), 7u);

    const auto async = manager().getBackEnd("async=stdout");
    EXPECT_NE(dynamic_cast<AsyncLogBackEnd*>(async.get()), nullptr);
    // The first call drops the entry and the second finds none. The local pointer keeps the object
    // alive, and the wrapped "stdout" can still be fetched.
    EXPECT_TRUE(manager().removeBackEnd("async=stdout"));
    EXPECT_FALSE(manager().removeBackEnd("async=stdout"));
    EXPECT_NE(manager().getBackEnd("stdout")->getLayout(), nullptr);
}

TEST_F(LoggingManagerTest, FactoriesReceiveTheFullArgument)
{
    struct Factory : BackEndFactory {
        std::shared_ptr<LogBackEnd> create(const std::string& argument) override
        {
            arguments.push_back(argument);
            // A null result declines the request, and the manager then creates a file back end
            // instead.
            return argument == "none" ? nullptr : std::make_shared<testing::RecordingBackEnd>(argument);
        }
        std::vector<std::string> arguments;
    };
    auto factory = std::make_shared<Factory>();
    manager().registerBackEndFactory("net", factory);
    auto* made = dynamic_cast<testing::RecordingBackEnd*>(manager().getBackEnd("net=x=y").get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_name, "x=y");
    EXPECT_NE(dynamic_cast<FileBasedLogBackEnd*>(manager().getBackEnd("net=none").get()), nullptr);
    manager().unregisterBackEndFactory("net");
    EXPECT_NE(dynamic_cast<FileBasedLogBackEnd*>(manager().getBackEnd("net=z").get()), nullptr);
    // "z" is missing because the factory was unregistered before that lookup.
    EXPECT_EQ(factory->arguments, (std::vector<std::string>{"x=y", "none"}));
}

TEST_F(LoggingManagerTest, ModuleSelectorPatternsComeFromTheBackEndKeys)
{
    manager().configureFromText(
        "[logging]\nstdout.Pattern.ModuleSelector.Keys = a b\nstdout.Pattern.ModuleSelector.a = %m\n"
        "stdout.Pattern.ModuleSelector.b = %p\n");
    // The Keys entry lists the names, and each name is then looked up as an entry of its own.
    // Without Keys, as for "stderr", the map is empty.
    const auto patterns = manager().getModuleSelectorPatterns("stdout");
    EXPECT_EQ(patterns, (std::map<std::string, std::string>{{"a", "%m"}, {"b", "%p"}}));
    EXPECT_TRUE(manager().getModuleSelectorPatterns("stderr").empty());
}

TEST_F(LoggingManagerTest, FailedCreationIsReportedAndRetried)
{
    struct Failing : BackEndFactory {
        std::shared_ptr<LogBackEnd> create(const std::string&) override
        {
            throw errors::InvalidArgumentException("no sink");
        }
    };
    manager().registerBackEndFactory("bad", std::make_shared<Failing>());
    // The working "stdout" stands before "bad=1", so one back end is already in place when
    // creation fails. The manager's own logger is given the failing back end as well, and the
    // report is expected on stderr.
    manager().configureFromText("[logging]\nDefaultLogger = stdout Info bad=1 Error\n"
                                "zel.common.logging = bad=1 All\n");
    ::testing::internal::CaptureStderr();
    const Logger logger = manager().getLogger("x");
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(logger.getWriter()->getBackEnds().size(), 1u);  // what was added before the failure
    EXPECT_NE(report.find("Exception during logger creation: no sink"), std::string::npos) << report;
    // The incomplete writer is not kept for reuse. The first logger still holds its writer, so the
    // new one cannot have the same address by chance.
    EXPECT_NE(manager().getLogger("x").getWriter(), logger.getWriter());  // tried again
}

}  // namespace
}  // namespace zel::common::logging
