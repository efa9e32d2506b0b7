/*
 * Drives FileBasedLogBackEnd against real files in a temporary directory and reads them back after
 * the writes. The tests follow a file's life: its name is built from date and time, the first
 * write opens it, a write that would pass the size limit first renames it to an old name, and a
 * write after close() reopens it. A failed open is retried by time, so that test uses a ManualTime
 * clock.
 */
#include "TempDirectory.h"

#include "zel/common/logging/FileBasedLogBackEnd.h"
#include "zel/common/logging/PatternLogLayout.h"

#include "ara/time/manual_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zel::common::logging {
namespace {

namespace fs = std::filesystem;

// A missing file also reads as an empty string, so fs::exists is needed to tell the two apart.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class FileBackEndTest : public ::testing::Test {
protected:
    testing::TempDirectory dir;
};

TEST_F(FileBackEndTest, PlaceholdersWithoutLeadingZeros)
{
    // For 2 June 2024 the parts 2024, 6 and 2 run together, and 07:05:09 gives 759 at both places
    // that ask for it.
    EXPECT_EQ(FileBasedLogBackEnd::expandFileName("log/app_$(DATE).log", 2024, 6, 2, 7, 5, 9), "log/app_202462.log");
    EXPECT_EQ(FileBasedLogBackEnd::expandFileName("$(TIME)-$(TIME)", 2024, 6, 2, 7, 5, 9), "759-759");
    // The ending ".log" is replaced by ".old", while a name with another ending gets ".old" added.
    EXPECT_EQ(FileBasedLogBackEnd::rotatedFileName("log/x.txt"), "log/x.txt.old");
    EXPECT_EQ(FileBasedLogBackEnd::rotatedFileName("log/a.log"), "log/a.old");
}

TEST_F(FileBackEndTest, OpensTheFileNamedByTheLocalDateAndTime)
{
    // The local time is read around the write; a change of second in between gives one of two names.
    const auto nameAt = [this](std::time_t when) {
        std::tm local{};
        ::localtime_r(&when, &local);
        return dir.file(FileBasedLogBackEnd::expandFileName("app_$(DATE)_$(TIME).log", local.tm_year + 1900,
                                                            local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                                            local.tm_min, local.tm_sec));
    };
    const std::time_t before = std::time(nullptr);
    FileBasedLogBackEnd backEnd(dir.file("app_$(DATE)_$(TIME).log"), 0);
    backEnd.write("dated\n");
    const std::time_t after = std::time(nullptr);
    std::string opened;
    // Tries every second from before to after, since the file may have been opened in any of them.
    for (std::time_t when = before; when <= after; ++when) {
        if (fs::exists(nameAt(when))) {
            opened = nameAt(when);
        }
    }
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(readFile(opened), "dated\n");
}

TEST_F(FileBackEndTest, CreatesItsDirectoryAndClosesWithALine)
{
    const std::string path = dir.file("log/sub/Errors.log");
    FileBasedLogBackEnd backEnd(path, 0);
    EXPECT_FALSE(fs::exists(path));  // nothing is opened before the first write
    backEnd.write("one\n");
    backEnd.close();
    // The second close finds nothing open, so a single closing line is written; the write that
    // follows reopens the file and appends.
    backEnd.close();
    backEnd.write("two\n");
    EXPECT_EQ(readFile(path), "one\nClosing Logfile\ntwo\n");
}

TEST_F(FileBackEndTest, SizeLimitRotatesAndKeepsTheText)
{
    const std::string path = dir.file("app.log");
    std::ofstream(path) << std::string(90, 'o');
    FileBasedLogBackEnd backEnd(path, 100);
    backEnd.write(std::string(5, 'a'));  // an existing file below the limit is appended to
    EXPECT_FALSE(fs::exists(dir.file("app.old")));
    EXPECT_EQ(readFile(path), std::string(90, 'o') + std::string(5, 'a'));
    backEnd.write(std::string(20, 'b'));  // would exceed 100 bytes
    // 95 + 20 passes 100, so the file is renamed before the write and the new text starts a file
    // of its own.
    EXPECT_EQ(readFile(dir.file("app.old")), std::string(90, 'o') + std::string(5, 'a'));
    EXPECT_EQ(readFile(path), std::string(20, 'b'));
    backEnd.write(std::string(80, 'c'));  // exactly at the limit
    EXPECT_EQ(readFile(path), std::string(20, 'b') + std::string(80, 'c'));
    // 20 + 80 just fits, so this one byte rotates again and replaces the earlier app.old.
    backEnd.write("d");
    EXPECT_EQ(readFile(dir.file("app.old")), std::string(20, 'b') + std::string(80, 'c'));
    EXPECT_EQ(readFile(path), "d");
}

TEST_F(FileBackEndTest, ReopeningAfterCloseAppendsWithoutRotating)
{
    const std::string path = dir.file("app.log");
    FileBasedLogBackEnd backEnd(path, 1000);
    backEnd.write("one\n");
    backEnd.close();
    backEnd.write("two\n");
    EXPECT_FALSE(fs::exists(dir.file("app.old")));
    EXPECT_EQ(readFile(path), "one\nClosing Logfile\ntwo\n");
}

TEST_F(FileBackEndTest, SizeLimitCountsWhatOtherBackEndsAppend)
{
    const std::string path = dir.file("shared.log");
    FileBasedLogBackEnd first(path, 100);
    FileBasedLogBackEnd second(path, 100);
    first.write(std::string(60, 'a'));
    second.write(std::string(60, 'b'));  // the file already holds 60 bytes
    // 60 + 60 is above 100 although neither back end wrote that much itself, so the size has to
    // come from the file.
    EXPECT_EQ(readFile(dir.file("shared.old")), std::string(60, 'a'));
    EXPECT_EQ(readFile(path), std::string(60, 'b'));
}

TEST_F(FileBackEndTest, FailedOpenIsReportedOnceAndRetriedAtMostOncePerSecond)
{
    ara::time::testing::ManualTime clock;
    clock.setMilliseconds(5000);
    const std::string blocker = dir.file("blocker");
    // An ordinary file in this place makes creating the directory fail, and with it the open.
    std::ofstream(blocker) << "a file where the directory should be";
    const std::string path = blocker + "/x.log";
    FileBasedLogBackEnd backEnd(path, 0);

    ::testing::internal::CaptureStdout();
    backEnd.write("lost 1\n");
    backEnd.write("lost 2\n");
    const std::string report = ::testing::internal::GetCapturedStdout();
    // rfind with position 0 tests for a prefix, which leaves the wording of the reason open. The
    // search from position 1 further down shows that the second failed write added no report.
    EXPECT_EQ(report.rfind("Exception on OpenFile() in FileBasedLogBackEnd:103: Could not create and/or open file: " +
                               path + " Reason: > ",
                           0),
              0u)
        << report;
    EXPECT_EQ(report.find("Exception", 1), std::string::npos);

    fs::remove(blocker);
    fs::create_directory(blocker);
    backEnd.write("too early\n");  // within a second of the failure: not tried
    // Exactly 1000 ms is enough for the next try. The three earlier texts are gone, not held back,
    // so the file contains the last one alone.
    clock.advanceMilliseconds(1000);
    ::testing::internal::CaptureStdout();
    backEnd.write("written\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(readFile(path), "written\n");
}

TEST_F(FileBackEndTest, FormatsEventsWithItsLayout)
{
    const std::string path = dir.file("f.log");
    FileBasedLogBackEnd backEnd(path, 0);
    // The event is not kept for later either: the file read below holds the second one alone.
    backEnd.log(LogEvent());  // without a layout nothing is written
    backEnd.setLayout(std::make_shared<PatternLogLayout>("%p:%m", nullptr));
    LogEvent event;
    event.level = LogLevel::Error;
    event.message = "bad\n";
    backEnd.log(event);
    EXPECT_EQ(readFile(path), "Error:bad\n");
}

}  // namespace
}  // namespace zel::common::logging
