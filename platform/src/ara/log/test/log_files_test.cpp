// The platform log's files: the settings with their defaults and refusals, and the files set aside
// at their size with no more kept than the count.
#include "ara/log/detail/log_files.h"
#include "vo/fs/testing/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ara::log::detail::LogFiles;
using ara::log::detail::LogFileSettings;
using ara::log::detail::parseLogFileSettings;

// Checks the parsed values and the exact wording of the refusals, since that text is what the user
// gets to see of a bad setting.
TEST(LogFileSettings, TakeTheirDefaultsAndNameWhatTheyRefuse)
{
    struct Case {
        const char* path;
        const char* size;
        const char* files;
        std::size_t wantedSize;
        unsigned wantedFiles;
        std::string error;
    };
    // Null and empty both mean not set. The next two rows take the lowest and highest values
    // allowed; the later ones go just outside them, or use a sign, trailing text, a leading blank
    // and a number too large for the integer type. Two refusals in one row are joined by "; ",
    // size first.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 10485760, 5, ""},
        {"pos.log", "", "", 10485760, 5, ""},
        {"pos.log", "4096", "1", 4096, 1, ""},
        {"pos.log", "1099511627776", "1000", 1099511627776, 1000, ""},
        {"pos.log", "4095", "0", 10485760, 5,
         "POS_LOG_FILE_SIZE takes bytes from 4096 to 1099511627776, not \"4095\"; the default 10485760 is used; "
         "POS_LOG_FILES takes a count from 1 to 1000, not \"0\"; the default 5 is used"},
        {"pos.log", "-1", "1001", 10485760, 5,
         "POS_LOG_FILE_SIZE takes bytes from 4096 to 1099511627776, not \"-1\"; the default 10485760 is used; "
         "POS_LOG_FILES takes a count from 1 to 1000, not \"1001\"; the default 5 is used"},
        {"pos.log", "10 MB", " 3", 10485760, 5,
         "POS_LOG_FILE_SIZE takes bytes from 4096 to 1099511627776, not \"10 MB\"; the default 10485760 is used; "
         "POS_LOG_FILES takes a count from 1 to 1000, not \" 3\"; the default 5 is used"},
        {"pos.log", "99999999999999999999999", nullptr, 10485760, 5,
         "POS_LOG_FILE_SIZE takes bytes from 4096 to 1099511627776, not \"99999999999999999999999\"; the default "
         "10485760 is used"},
    };
    for (const Case& c : cases) {
        // Names the failing row by its size and count, as the expectations are shared by the whole
        // table.
        SCOPED_TRACE(std::string(c.size ? c.size : "-") + " " + (c.files ? c.files : "-"));
        const LogFileSettings s = parseLogFileSettings(c.path, c.size, c.files);
        EXPECT_EQ(s.path, c.path ? c.path : "");
        EXPECT_EQ(s.size, c.wantedSize);
        EXPECT_EQ(s.files, c.wantedFiles);
        EXPECT_EQ(s.error, c.error);
    }
}

// Gives each test a scratch folder of its own and helpers to look at the files left in it.
class LogFilesTest : public ::testing::Test {
protected:
    LogFileSettings settings(std::size_t size, unsigned files) const
    {
        LogFileSettings s;
        s.path = (folder / "pos.log").string();
        s.size = size;
        s.files = files;
        return s;
    }
    std::string read(const std::string& name) const
    {
        // A missing file reads as empty text, so tests that care whether a file exists compare
        // `names()` as well.
        std::ifstream in(folder / name);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            found.push_back(entry.path().filename().string());
        }
        // Directory iteration has no fixed order.
        std::sort(found.begin(), found.end());
        return found;
    }
    // Adding 100 keeps the number at three digits, so the lines used here have equal length and
    // the sizes can be worked out.
    static std::string line(int n) { return "line " + std::to_string(100 + n) + " of the log\n"; }  // 21 bytes

    // Must stay before `folder`, which refers to its path: members are initialised in the order
    // they are declared.
    vo::fs::testing::Scratch_folder scratch{"log-files"};
    const std::filesystem::path& folder = scratch.path();
};

TEST_F(LogFilesTest, SetsAFileAsideAtItsSizeAndKeepsNoMoreThanTheCount)
{
    // Three lines make 63 bytes; a fourth would make 84 and go past 64.
    LogFiles files(settings(64, 3));  // three lines a file
    for (int n = 0; n < 20; ++n) {
        ASSERT_TRUE(files.write(line(n))) << files.error();
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"pos.log", "pos.log.1", "pos.log.2"}));
    EXPECT_EQ(read("pos.log"), line(18) + line(19));
    EXPECT_EQ(read("pos.log.1"), line(15) + line(16) + line(17));
    EXPECT_EQ(read("pos.log.2"), line(12) + line(13) + line(14));
}

TEST_F(LogFilesTest, OneFileKeptBeginsAnewAndALongLineFillsAFileOfItsOwn)
{
    LogFiles one(settings(64, 1));
    // The fourth line finds 63 bytes written. With a count of one nothing is renamed: the file is
    // emptied and holds that line alone.
    for (int n = 0; n < 4; ++n) {
        ASSERT_TRUE(one.write(line(n)));
    }
    EXPECT_EQ(names(), std::vector<std::string>{"pos.log"});
    EXPECT_EQ(read("pos.log"), line(3));

    LogFiles two(settings(64, 2));  // appends what is there
    const std::string longLine = std::string(100, 'x') + "\n";
    // The file holds 21 bytes, so the 101-byte line sets it aside and goes whole into the new,
    // empty one.
    ASSERT_TRUE(two.write(longLine));
    ASSERT_TRUE(two.write(line(9)));
    EXPECT_EQ(read("pos.log.1"), longLine);
    EXPECT_EQ(read("pos.log"), line(9));
}

TEST_F(LogFilesTest, AppendsToTheFileThatIsThereWithinItsSize)
{
    // The temporary stream closes at the end of this statement, so its 42 bytes are in the file
    // before `LogFiles` opens it and reads the size.
    std::ofstream(folder / "pos.log") << line(0) << line(1);
    LogFiles files(settings(64, 2));
    // Brings the file to 63 bytes, still within 64, so it is appended.
    ASSERT_TRUE(files.write(line(2)));
    ASSERT_TRUE(files.write(line(3)));  // the earlier run's lines count
    EXPECT_EQ(read("pos.log.1"), line(0) + line(1) + line(2));
    EXPECT_EQ(read("pos.log"), line(3));
}

TEST_F(LogFilesTest, AFileThatCannotBeOpenedIsNamedAndTriedAgain)
{
    LogFileSettings s = settings(64, 2);
    s.path = (folder / "later" / "pos.log").string();
    // The parent folder does not exist yet. The constructor does not throw; it leaves the reason
    // in `error()`.
    LogFiles files(s);
    EXPECT_EQ(files.error(), s.path + ": cannot be opened: No such file or directory");
    EXPECT_FALSE(files.write(line(0)));
    std::filesystem::create_directory(folder / "later");
    EXPECT_TRUE(files.write(line(1)));
    EXPECT_EQ(files.error(), "");
    EXPECT_EQ(read("later/pos.log"), line(1));
}

}  // namespace
