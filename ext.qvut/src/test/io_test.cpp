// I/O objects over a recording callback table, the file set and the memory-buffer set.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "testsem.h"
#include "utiocb.h"

using namespace qvut_test;

namespace {

// A callback table over a string, counting the calls it gets.
struct Recorder {
    std::string data;
    // Index of the next byte to hand out. It must not exceed data.size(), because RecRead
    // subtracts it from that unsigned size.
    size_t pos = 0;
    int reads = 0;
    int opens = 0;
    uint32_t lastMode = 0, lastDataType = 0;
    int readResult = 0;  // when not 0, ReadFunction returns it
};

int RecOpen(utIO_o *, uint32_t mode, uint32_t dataType, void *pApp)
{
    auto *r = static_cast<Recorder *>(pApp);
    ++r->opens;
    r->lastMode = mode;
    r->lastDataType = dataType;
    return 0;
}
int RecRead(utIO_o *, void *pBuffer, uint32_t size, uint32_t count, void *pApp)
{
    auto *r = static_cast<Recorder *>(pApp);
    ++r->reads;
    if (r->readResult != 0) {
        return r->readResult;
    }
    // Copies what is left when less than the request remains. The result counts whole items only,
    // though the position moves past every byte copied: 6 bytes read as items of 4 would return 1
    // and leave nothing.
    size_t n = std::min<size_t>(size * count, r->data.size() - r->pos);
    memcpy(pBuffer, r->data.data() + r->pos, n);
    r->pos += n;
    return static_cast<int>(n / size);
}

// Only the open and read callbacks are set. Every other operation therefore meets an empty table
// entry, which the tests use to check both the missing-callback error and the fallback for
// delimited reads.
class IO : public ::testing::Test {
protected:
    TestContext ctx;
    Recorder rec;
    utIO_o *hIO = nullptr;
    void SetUp() override
    {
        utIOCallBacks_t cb{};
        cb.pfOpen = RecOpen;
        cb.pfRead = RecRead;
        // The recorder is passed as application data and comes back as pApp in each callback.
        ASSERT_EQ(0, utIOCreate(&hIO, &ctx.engine, &cb, 1, UT_IO_DATA_BINARY, &rec));
    }
    void TearDown() override { EXPECT_EQ(0, utIODestroy(hIO)); }
};

TEST_F(IO, ModesDecideWhatMayBeRead)
{
    char buffer[4];
    rec.data = "abcd";
    EXPECT_EQ(1, utIOReadBlock(hIO, buffer, 4, 1));  // never opened: readable
    EXPECT_EQ(0, utIOOpen(hIO, UT_IO_MODE_WRITE));
    EXPECT_EQ(UT_IO_MODE_WRITE, rec.lastMode);
    EXPECT_EQ(UT_IO_DATA_BINARY, rec.lastDataType);
    // The count must stay the same over the refused read: the mode is checked before the callback
    // is called.
    int reads = rec.reads;
    EXPECT_EQ(UT_IO_BAD_MODE, NumberOf(utIOReadBlock(hIO, buffer, 1, 1)));
    EXPECT_EQ("Not readable", NewestMessage(ctx.hErr));
    EXPECT_EQ(reads, rec.reads);
    // Write mode allows this call, so it gets as far as the missing write callback and fails with
    // a different number than the read did.
    EXPECT_EQ(UT_IO_NO_CALLBACK, NumberOf(utIOWriteBlock(hIO, buffer, 1, 1)));
    // A refused open must not disturb the current mode, which is read back as write just below.
    EXPECT_EQ(UT_IO_BAD_MODE, NumberOf(utIOOpen(hIO, 7)));
    uint32_t mode = 0;
    EXPECT_EQ(0, utIOGetMode(hIO, &mode));
    EXPECT_EQ(UT_IO_MODE_WRITE, mode);
    EXPECT_EQ(UT_IO_NO_CALLBACK, NumberOf(utIOClose(hIO)));
    // Closing a null handle counts as success, whereas a valid object without a close callback is
    // an error.
    EXPECT_EQ(0, utIOClose(nullptr));
    utIOInfo_t info{};
    EXPECT_EQ(0, utIOGetInfo(hIO, &info));
    EXPECT_EQ(1u, info.ui32FileType);
    EXPECT_EQ(UT_IO_NULL_INFO, NumberOf(utIOGetInfo(hIO, nullptr)));
}

TEST_F(IO, ReadToDelimiterByBytesWithoutItsCallback)
{
    char buffer[8] = {};
    rec.data = "abcdef";
    // No delimiter is within the first five bytes of "abcdef", so the buffer fills up after five
    // reads of one byte each.
    EXPECT_EQ(UT_IO_FULL, NumberOf(utIOReadToDelimiter(hIO, buffer, 5, '\n')));
    EXPECT_EQ(5, rec.reads);  // never more bytes than the maximum
    rec.data = "ab\nc";
    // The position is 5 after the first read, which is past the end of the new four-byte data, so
    // it has to go back to 0 with it.
    rec.pos = 0;
    EXPECT_EQ(3, utIOReadToDelimiter(hIO, buffer, 5, '\n'));
    EXPECT_EQ(0, memcmp("ab\n", buffer, 3));
    // Only "c" is left. Data that ends before a delimiter gives the bytes found, and the next call
    // returns 0.
    EXPECT_EQ(1, utIOReadToDelimiter(hIO, buffer, 5, '\n'));  // the data ends
    EXPECT_EQ(0, utIOReadToDelimiter(hIO, buffer, 5, '\n'));
    EXPECT_EQ(UT_IO_BAD_ARGUMENT, NumberOf(utIOReadToDelimiter(hIO, buffer, 0, '\n')));
    // The fallback asks for one byte at a time, so a callback that reports 2 has claimed more than
    // was requested.
    rec.readResult = 2;
    EXPECT_EQ(UT_ERR_READ_TOO_MUCH, NumberOf(utIOReadToDelimiter(hIO, buffer, 5, '\n')));
}

// A ReadToDelimiter callback that claims to have stored more than it was allowed to.
int LyingReadToDelimiter(utIO_o *, void *pBuffer, uint16_t ui16Max, uint8_t, void *pApp)
{
    // Writes no more than the permitted bytes; only the returned count is false, so the test
    // itself never overruns the buffer.
    memset(pBuffer, 'x', ui16Max);
    return ui16Max + *static_cast<int *>(pApp);
}

TEST(IOReadToDelimiterCallback, ALargerResultThanAskedIsRefused)
{
    TestContext ctx;
    utIOCallBacks_t cb{};
    cb.pfReadToDelimiter = LyingReadToDelimiter;
    int excess = 0;
    utIO_o *hIO = nullptr;
    ASSERT_EQ(0, utIOCreate(&hIO, &ctx.engine, &cb, 1, UT_IO_DATA_TEXT, &excess));
    char buffer[8] = {};
    EXPECT_EQ(5, utIOReadToDelimiter(hIO, buffer, 5, '\n'));  // exactly the maximum is fine
    excess = 1;
    EXPECT_EQ(UT_ERR_READ_TOO_MUCH, NumberOf(utIOReadToDelimiter(hIO, buffer, 5, '\n')));
    // The callback now returns 40005, which does not fit a signed 16-bit integer. It must be
    // refused as too large and not pass as some other value after narrowing.
    excess = 40000;
    EXPECT_EQ(UT_ERR_READ_TOO_MUCH, NumberOf(utIOReadToDelimiter(hIO, buffer, 5, '\n')));
    EXPECT_EQ(0, utIODestroy(hIO));
}

TEST_F(IO, ValidationAndCreateChecks)
{
    // A zeroed object stands for a handle that utIOCreate never set up.
    utIO_o fake{};
    EXPECT_EQ(UT_IO_BAD_OBJECT, NumberOf(utIOValidate(nullptr)));
    int32_t i32Result = utIOValidate(&fake);
    EXPECT_EQ(UT_IO_BAD_OBJECT, NumberOf(i32Result));
    EXPECT_EQ(0, utErrGetSeverity(i32Result));
    utIO_o *h = nullptr;
    utIOCallBacks_t cb{};
    // Each of these calls has one bad argument. All share the same error number, so the recorded
    // message is what tells them apart.
    EXPECT_EQ(UT_IO_BAD_ARGUMENT, NumberOf(utIOCreate(&h, &ctx.engine, &cb, 3, 1, nullptr)));
    EXPECT_EQ("ftype is invalid", NewestMessage(ctx.hErr));
    EXPECT_EQ(UT_IO_BAD_ARGUMENT, NumberOf(utIOCreate(&h, &ctx.engine, &cb, 1, 0, nullptr)));
    EXPECT_EQ("dtype is invalid", NewestMessage(ctx.hErr));
    EXPECT_EQ(UT_IO_BAD_ARGUMENT, NumberOf(utIOCreate(&h, &ctx.engine, nullptr, 1, 1, nullptr)));
    EXPECT_EQ("pCallBacks is NULL", NewestMessage(ctx.hErr));
}

// Works on a real temporary file that SetUp creates empty and TearDown removes. Only the
// descriptor from mkstemp is closed at once, so that the callbacks open the file by its path
// themselves.
class FileSet : public ::testing::Test {
protected:
    TestContext ctx;
    std::string path;
    utIOFileApp_t app{};
    utIO_o *hIO = nullptr;
    void SetUp() override
    {
        // Has to be a writable array, because mkstemp replaces the X characters in place.
        char name[] = "/tmp/qvut_io_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        // app keeps only a pointer to the path, so the text must live in the fixture and not in
        // the local array.
        path = name;
        app.pszPath = path.c_str();
        ASSERT_EQ(0, utIOCreate(&hIO, &ctx.engine, &utIOFileCallBacks, 1, UT_IO_DATA_BINARY, &app));
    }
    void TearDown() override
    {
        EXPECT_EQ(0, utIODestroy(hIO));
        // Uses the fixture's own path, so the file is removed even when a test has pointed
        // app.pszPath elsewhere.
        unlink(path.c_str());
    }
};

TEST_F(FileSet, WritesReadsSeeksAndReadsLines)
{
    ASSERT_EQ(0, utIOOpen(hIO, UT_IO_MODE_WRITE_PLUS));
    // The result counts items, not bytes: two items of 3 bytes write 6 of the 7 characters, and
    // the next call adds the last one.
    EXPECT_EQ(2, utIOWriteBlock(hIO, "one\ntwo", 3, 2));  // "one\ntw"
    EXPECT_EQ(1, utIOWriteBlock(hIO, "o", 1, 1));
    int32_t pos = 0;
    EXPECT_EQ(0, utIOGetPosition(hIO, &pos));
    EXPECT_EQ(7, pos);
    // Going back to the start is needed to read the text again, and a C stream also requires a
    // reposition or flush between writing and reading.
    EXPECT_EQ(0, utIOSetPosition(hIO, UT_IO_SEEK_START, 0));
    char line[16] = {};
    EXPECT_EQ(4, utIOReadToDelimiter(hIO, line, 16, '\n'));
    EXPECT_STREQ("one\n", line);
    // Removes the first line's newline, which could otherwise remain behind "two" and spoil the
    // comparison.
    memset(line, 0, sizeof(line));
    EXPECT_EQ(3, utIOReadToDelimiter(hIO, line, 16, '\n'));
    EXPECT_STREQ("two", line);
    EXPECT_EQ(0, utIOReadToDelimiter(hIO, line, 16, '\n'));  // a reader loop ends cleanly
    EXPECT_EQ(0, utIOSetPosition(hIO, UT_IO_SEEK_START, 0));
    // Two bytes hold "on" at most, so the limit is reached before the newline.
    EXPECT_EQ(UT_IO_NO_DELIMITER, NumberOf(utIOReadToDelimiter(hIO, line, 2, '\n')));
    EXPECT_EQ(UT_IO_BAD_ARGUMENT, NumberOf(utIOSetPosition(hIO, 3, 0)));
    EXPECT_EQ(0, utIOClose(hIO));
    EXPECT_EQ(nullptr, app.pFile);
    EXPECT_EQ(UT_IO_MODE_WRITE_PLUS, hIO->ui32Mode);  // kept after closing
}

// Open descriptors of this process.
size_t OpenDescriptors()
{
    size_t n = 0;
    char path[64];
    for (int fd = 0; fd < 1024; ++fd) {
        // Looks each number up in the process's descriptor directory on Linux. access opens
        // nothing itself, so the probe does not change the count.
        snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
        n += access(path, F_OK) == 0 ? 1 : 0;
    }
    return n;
}

TEST_F(FileSet, OpeningTwiceClosesTheFirstStream)
{
    const size_t before = OpenDescriptors();
    ASSERT_EQ(0, utIOOpen(hIO, UT_IO_MODE_WRITE));
    EXPECT_EQ(1, utIOWriteBlock(hIO, "abc", 3, 1));
    ASSERT_EQ(0, utIOOpen(hIO, UT_IO_MODE_READ));
    // One more than before and not two: the second open must have closed the stream of the first.
    EXPECT_EQ(before + 1, OpenDescriptors());
    char text[4] = {};
    EXPECT_EQ(1, utIOReadBlock(hIO, text, 3, 1));  // the first stream was flushed as it closed
    EXPECT_STREQ("abc", text);
    EXPECT_EQ(0, utIOClose(hIO));
    EXPECT_EQ(before, OpenDescriptors());
}

TEST_F(FileSet, OpenFailureCarriesErrno)
{
    // The temporary path is a regular file, so using it as a directory gives ENOTDIR rather than
    // ENOENT.
    std::string missing = path + "/no/such/file";
    app.pszPath = missing.c_str();
    int32_t i32Result = utIOOpen(hIO, UT_IO_MODE_READ);
    uint32_t type = 0, number = 0;
    utErrDecode(i32Result, &type, &number);
    EXPECT_EQ(UT_ERR_TYPE_SYSTEM, type);
    EXPECT_EQ(static_cast<uint32_t>(ENOTDIR), number);
    // The failed open leaves the mode at 0, as if the object had never been opened.
    EXPECT_EQ(0u, hIO->ui32Mode);
    app.pszPath = nullptr;
    utErrDecode(utIOOpen(hIO, UT_IO_MODE_READ), &type, &number);
    // A missing path is found by the callback itself, so the error type changes from system to
    // callback and the number is no errno value.
    EXPECT_EQ(UT_ERR_TYPE_CALLBACK, type);
    EXPECT_EQ(UT_IO_BAD_APPDATA, number);
    EXPECT_EQ(UT_IO_BAD_APPDATA, NumberOf(utIOClose(hIO)));
}

TEST(FileSetMode, ReadPlusBinaryOpensWithRPlusB)
{
    // "r+b" opens an existing file for reading and writing without truncating it.
    char name[] = "/tmp/qvut_io_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_EQ(3, write(fd, "xyz", 3));
    close(fd);
    utIOFileApp_t app{name, nullptr};
    // The file functions are called directly with a null I/O handle; all they need here is the
    // application data.
    ASSERT_EQ(0, utIOFileOpen(nullptr, UT_IO_MODE_READ_PLUS, UT_IO_DATA_BINARY, &app));
    char c = 0;
    EXPECT_EQ(1, utIOFileRead(nullptr, &c, 1, 1, &app));
    // Reading 'x' back proves that opening did not truncate the file.
    EXPECT_EQ('x', c);
    EXPECT_EQ(1, utIOFileWrite(nullptr, "Q", 1, 1, &app));
    EXPECT_EQ(0, utIOFileClose(nullptr, &app));
    unlink(name);
}

// The buffer holds only four bytes, so that a few short writes reach its capacity. It belongs to
// the fixture, and app tells the callbacks where it is and how large it is.
class MemSet : public ::testing::Test {
protected:
    TestContext ctx;
    unsigned char buffer[4] = {};
    utIOMemApp_t app{};
    utIO_o *hIO = nullptr;
    void SetUp() override
    {
        app.ui32Capacity = sizeof(buffer);
        app.pBase = buffer;
        ASSERT_EQ(0, utIOCreate(&hIO, &ctx.engine, &utIOMemCallBacks, 2, UT_IO_DATA_BINARY, &app));
    }
    void TearDown() override { EXPECT_EQ(0, utIODestroy(hIO)); }
};

TEST_F(MemSet, CapacityEndMarkAndAppend)
{
    EXPECT_EQ(UT_IO_BAD_APPDATA, NumberOf(utIOWriteBlock(hIO, "a", 1, 1)));  // not open yet
    ASSERT_EQ(0, utIOOpen(hIO, UT_IO_MODE_WRITE));
    EXPECT_EQ(2, utIOWriteBlock(hIO, "ab", 1, 2));
    ASSERT_EQ(0, utIOClose(hIO));
    // Append continues at the end mark left by the first session: 2 bytes are there, 2 more fill
    // the capacity of 4, and a fifth is refused.
    ASSERT_EQ(0, utIOOpen(hIO, UT_IO_MODE_APPEND));
    EXPECT_EQ(2, utIOWriteBlock(hIO, "cd", 1, 2));
    EXPECT_EQ(UT_IO_FULL, NumberOf(utIOWriteBlock(hIO, "e", 1, 1)));
    EXPECT_EQ(0, memcmp("abcd", buffer, 4));
    ASSERT_EQ(0, utIOOpen(hIO, UT_IO_MODE_READ));
    char out[5] = {};
    // Asks for two items of 4 bytes, but only 4 bytes exist, so one item is returned. The fifth
    // byte of out stays 0 and ends the string.
    EXPECT_EQ(1, utIOReadBlock(hIO, out, 4, 2));  // whole items only
    EXPECT_STREQ("abcd", out);
    // One past the end would be position 5 with 4 bytes of data. One before the end is position 3,
    // as checked below.
    EXPECT_EQ(UT_IO_BAD_POSITION, NumberOf(utIOSetPosition(hIO, UT_IO_SEEK_END, 1)));
    EXPECT_EQ(0, utIOSetPosition(hIO, UT_IO_SEEK_END, -1));
    int32_t pos = 0;
    EXPECT_EQ(0, utIOGetPosition(hIO, &pos));
    EXPECT_EQ(3, pos);
}

TEST_F(MemSet, ReadToDelimiterNeverLooksPastTheData)
{
    ASSERT_EQ(0, utIOOpen(hIO, UT_IO_MODE_WRITE_PLUS));
    EXPECT_EQ(3, utIOWriteBlock(hIO, "a\nb", 1, 3));
    ASSERT_EQ(0, utIOSetPosition(hIO, UT_IO_SEEK_START, 0));
    char line[8] = {};
    EXPECT_EQ(2, utIOReadToDelimiter(hIO, line, 8, '\n'));
    // The failed read still uses up the "b", which is why the next call finds no data left.
    EXPECT_EQ(UT_IO_NO_DELIMITER, NumberOf(utIOReadToDelimiter(hIO, line, 8, '\n')));  // "b" without newline
    // Nothing left: the end of the data, whatever byte follows in the buffer.
    buffer[3] = '\n';
    EXPECT_EQ(0, utIOReadToDelimiter(hIO, line, 8, '\n'));
    // Called directly because utIOReadToDelimiter refuses a maximum of 0 itself, so the callback's
    // own check would not be reached.
    EXPECT_EQ(UT_IO_NO_DELIMITER, NumberOf(utIOMemReadToDelimiter(hIO, line, 0, '\n', &app)));
}

}  // namespace
