#include "veskcore/positioning/VeskFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "veskcore/positioning/StringUtil.h"

namespace veskcore {
namespace {

class VeskFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/veskfile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + directory).c_str()); }

    std::wstring path(const std::string& name) const { return StringUtil::toWide(directory + "/" + name); }
    std::wstring fileWith(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(directory + "/" + name, std::ios::binary) << bytes;
        return path(name);
    }
    static mode_t modeOf(const std::wstring& p)
    {
        struct stat info {};
        stat(StringUtil::toNarrow(p).c_str(), &info);
        return info.st_mode & 0777;
    }

    std::string directory;
};

TEST_F(VeskFileTest, OperationsOnAnUnopenedFileReport44)
{
    VeskFile file(path("none"));
    Uint8 buffer[4];
    Error error;
    EXPECT_EQ(file.read(buffer, sizeof(buffer), &error), -1);
    EXPECT_EQ(error.getCategory(), 2);
    EXPECT_EQ(error.getCode(), 44);
    EXPECT_EQ(error.getLine(), 566);

    struct Case {
        const char* what;
        void (*call)(VeskFile&, Error*);
        Sint32 line;
    };
    const Case cases[] = {
        {"close", [](VeskFile& f, Error* e) { f.close(e); }, 220},
        {"write", [](VeskFile& f, Error* e) { f.write("x", 1, e); }, 786},
        {"seek", [](VeskFile& f, Error* e) { f.seek(VeskFile::kFromStart, 0, e); }, 739},
        {"bytesAvailable", [](VeskFile& f, Error* e) { f.bytesAvailable(e); }, 179},
        {"getPosition", [](VeskFile& f, Error* e) { EXPECT_EQ(f.getPosition(e), -1); }, 761},
        {"readUntil", [](VeskFile& f, Error* e) { Uint8 b[2]; EXPECT_EQ(f.readUntil(b, 2, VeskFile::getLineDelimiter(), e), -1); }, 655},
    };
    for (const Case& c : cases) {
        Error caseError;
        c.call(file, &caseError);
        EXPECT_EQ(caseError.getCode(), 44) << c.what;
        EXPECT_EQ(caseError.getLine(), c.line) << c.what;
    }
}

TEST_F(VeskFileTest, ReadUntilALineFeed)
{
    VeskFile file(fileWith("lines", "ab\nc"));
    Error error;
    file.open(VeskFile::kModePlain, VeskFile::kRead, &error);
    ASSERT_TRUE(error.isOk());
    Uint8 buffer[16] = {};
    EXPECT_EQ(file.readUntil(buffer, sizeof(buffer), VeskFile::getLineDelimiter(), &error), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "ab\n");
    EXPECT_EQ(file.readUntil(buffer, sizeof(buffer), VeskFile::getLineDelimiter(), &error), 1);
    EXPECT_EQ(buffer[0], 'c');
    EXPECT_EQ(file.readUntil(buffer, sizeof(buffer), VeskFile::getLineDelimiter(), &error), 0);
    EXPECT_TRUE(error.isOk());
}

TEST_F(VeskFileTest, ReadUntilStopsAtTheMaximumOrAfterOneByteWithoutDelimiter)
{
    VeskFile file(fileWith("wide", std::string("a\0\n\0b\0", 6)));
    file.open(VeskFile::kModePlain, VeskFile::kRead, nullptr);
    ByteVector bytes{9};
    EXPECT_EQ(file.readUntil(bytes, 1, 1, ByteVector(), nullptr), 1);
    EXPECT_EQ(bytes, (ByteVector{9, 'a'}));
    EXPECT_EQ(file.readUntil(bytes, 2, 10, VeskFile::getLineDelimiter16(), nullptr), 3);
    EXPECT_EQ(bytes, (ByteVector{9, 'a', 0, '\n', 0}));
    EXPECT_EQ(file.readUntil(bytes, 0, 1, VeskFile::getLineDelimiter(), nullptr), 1);
    EXPECT_EQ(bytes, (ByteVector{'b'}));
}

TEST_F(VeskFileTest, ReadFullyPastTheEndReports46WithTheBytesInPlace)
{
    VeskFile file(fileWith("four", "wxyz"));
    file.open(VeskFile::kModePlain, VeskFile::kRead, nullptr);
    EXPECT_EQ(file.bytesAvailable(nullptr), 4);
    ByteVector bytes;
    Error error;
    file.readFully(bytes, 0, 10, &error);
    EXPECT_EQ(error.getCode(), 46);
    EXPECT_EQ(error.getLine(), 610);
    EXPECT_EQ(error.getNativeCode(), 0);
    ASSERT_EQ(bytes.size(), 11u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "wxyz");
    EXPECT_EQ(file.bytesAvailable(nullptr), 0);
    file.seek(VeskFile::kFromStart, 1, nullptr);
    Uint8 three[3];
    error.clear();
    file.readFully(three, 3, &error);
    EXPECT_TRUE(error.isOk());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(three), 3), "xyz");
}

TEST_F(VeskFileTest, FailedReadInReadFullyCarriesTheCause)
{
    VeskFile file(path("closed"));
    Uint8 buffer[2];
    Error error;
    file.readFully(buffer, 2, &error);
    EXPECT_EQ(error.getCode(), 17);
    EXPECT_EQ(error.getLine(), 622);
    ASSERT_NE(error.getInfo()->getCause(), nullptr);
    EXPECT_EQ(error.getInfo()->getCause()->getCode(), 44);
}

TEST_F(VeskFileTest, WritesAppendAndCreateOwnerOnlyFiles)
{
    const std::wstring target = path("out");
    {
        VeskFile file(target);
        Error error;
        file.open(VeskFile::kModeAppend, VeskFile::kWrite, &error);
        ASSERT_TRUE(error.isOk());
        file.writeFully(std::string("ab"), &error);
        file.open(VeskFile::kModePlain, VeskFile::kWrite, &error);
        EXPECT_EQ(error.getCode(), 45);
        EXPECT_EQ(error.getLine(), 488);
        error.clear();
        file.writeText16(std::wstring{L'c', 0x10041}, &error);
        const ByteVector bytes{'0', '1', '2'};
        EXPECT_EQ(file.write(bytes, 1, 100, &error), 2);  // bounded by the vector
        file.close(&error);
        EXPECT_TRUE(error.isOk());
        EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(modeOf(target) & 0700, 0600);
    EXPECT_EQ(modeOf(target) & 0077, 0);
    {
        VeskFile file(target);
        file.open(VeskFile::kModeAppend, VeskFile::kReadWrite, nullptr);
        file.writeFully(std::string("!"), nullptr);
    }
    std::ifstream in(StringUtil::toNarrow(target), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, std::string("abc\0A\0" "12!", 9));
}

TEST_F(VeskFileTest, CopiesShareTheDescriptor)
{
    VeskFile copy(path("x"));
    {
        VeskFile file(fileWith("shared", "12"));
        file.open(VeskFile::kModePlain, VeskFile::kRead, nullptr);
        copy = file;
        Uint8 b = 0;
        EXPECT_EQ(file.read(&b, 1, nullptr), 1);
    }
    EXPECT_TRUE(copy.isOpen());
    Uint8 b = 0;
    EXPECT_EQ(copy.read(&b, 1, nullptr), 1);
    EXPECT_EQ(b, '2');
}

TEST_F(VeskFileTest, PositionIsNotAvailable)
{
    VeskFile file(fileWith("pos", "1"));
    file.open(VeskFile::kModePlain, VeskFile::kRead, nullptr);
    Error error;
    EXPECT_EQ(file.getPosition(&error), -1);
    EXPECT_EQ(error.getCode(), 51);
    EXPECT_EQ(error.getLine(), 769);
}

TEST_F(VeskFileTest, OpenAndSeekFailures)
{
    VeskFile missing(path("missing"));
    Error error;
    missing.open(VeskFile::kModePlain, VeskFile::kRead, &error);
    EXPECT_EQ(error.getCode(), 16);
    EXPECT_EQ(error.getNativeCode(), ENOENT);
    EXPECT_FALSE(missing.isOpen());

    VeskFile file(fileWith("seek", "1"));
    file.open(VeskFile::kModePlain, VeskFile::kRead, nullptr);
    error.clear();
    file.seek(VeskFile::kFromCurrent, -10, &error);
    EXPECT_EQ(error.getCode(), 8);
    EXPECT_EQ(error.getNativeCode(), EINVAL);
}

TEST_F(VeskFileTest, PathQueries)
{
    VeskFile file(fileWith("q", "hello"));
    Error error;
    EXPECT_TRUE(file.exists());
    EXPECT_EQ(file.getSize(&error), 5);
    EXPECT_FALSE(file.isDirectory(&error));
    EXPECT_GT(file.getModificationTime(&error), 0u);
    EXPECT_TRUE(error.isOk());
    struct Case {
        Sint32 permission;
        mode_t mode;
    };
    for (const Case& c : {Case{VeskFile::kRead, 0400}, Case{VeskFile::kWrite, 0200},
                          Case{VeskFile::kReadWrite, 0600}, Case{VeskFile::kNone, 0}}) {
        file.setPermissions(c.permission, &error);
        EXPECT_EQ(modeOf(file.getPath()), c.mode);
        EXPECT_EQ(file.getPermissions(&error), c.permission);
    }
    EXPECT_TRUE(error.isOk());

    VeskFile missing(path("nothing"));
    struct Failure {
        void (*call)(VeskFile&, Error*);
        Sint32 code;
        Sint32 line;
    };
    const Failure failures[] = {
        {[](VeskFile& f, Error* e) { EXPECT_EQ(f.getSize(e), 0); }, 7, 367},
        {[](VeskFile& f, Error* e) { EXPECT_EQ(f.getModificationTime(e), 0u); }, 10, 246},
        {[](VeskFile& f, Error* e) { EXPECT_FALSE(f.isDirectory(e)); }, 7, 349},
        {[](VeskFile& f, Error* e) { EXPECT_EQ(f.getPermissions(e), 0); }, 7, 315},
        {[](VeskFile& f, Error* e) { f.setPermissions(VeskFile::kRead, e); }, 6, 164},
        {[](VeskFile& f, Error* e) { EXPECT_TRUE(f.listDirectory(e)->empty()); }, 12, 387},
    };
    for (const Failure& f : failures) {
        Error failure;
        f.call(missing, &failure);
        EXPECT_EQ(failure.getCode(), f.code);
        EXPECT_EQ(failure.getLine(), f.line);
        EXPECT_EQ(failure.getNativeCode(), ENOENT);
    }
}

TEST_F(VeskFileTest, RenameIntoAMissingDirectoryChangesThePathAnyway)
{
    VeskFile file(fileWith("r", "1"));
    const std::wstring target = path("nodir/r");
    Error error;
    file.rename(target, &error);
    EXPECT_EQ(error.getCode(), 18);
    EXPECT_EQ(error.getNativeCode(), ENOENT);
    EXPECT_EQ(file.getPath(), target);

    VeskFile other(fileWith("s", "1"));
    error.clear();
    other.rename(path("t"), &error);
    EXPECT_TRUE(error.isOk());
    EXPECT_TRUE(other.exists());
}

TEST_F(VeskFileTest, DirectoriesAreMadeListedAndRemoved)
{
    VeskFile nested(path("a/b/c"));
    Error error;
    nested.makeDirectories(&error);
    ASSERT_TRUE(error.isOk());
    EXPECT_TRUE(nested.isDirectory(&error));
    EXPECT_EQ(modeOf(path("a")) & 0022, 0);  // not writable by others

    nested.makeDirectories(&error);
    EXPECT_EQ(error.getCode(), 15);
    EXPECT_EQ(error.getNativeCode(), EEXIST);
    EXPECT_EQ(error.getLine(), 474);

    error.clear();
    auto names = nested.listDirectory(&error);
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (WStringList{L".", L".."}));

    nested.remove(&error);
    EXPECT_TRUE(error.isOk());
    EXPECT_FALSE(nested.exists());

    VeskFile file(fileWith("a/b/f", "1"));
    file.open(VeskFile::kModePlain, VeskFile::kRead, nullptr);
    file.remove(&error);
    EXPECT_TRUE(error.isOk());
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.exists());

    file.remove(&error);
    EXPECT_EQ(error.getCode(), 11);
    EXPECT_EQ(error.getLine(), 276);
    ASSERT_NE(error.getInfo()->getCause(), nullptr);
    EXPECT_EQ(error.getInfo()->getCause()->getCode(), 7);
}

}  // namespace
}  // namespace veskcore
