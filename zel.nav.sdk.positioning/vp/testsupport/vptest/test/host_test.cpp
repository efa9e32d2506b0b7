// Host semaphore and I/O objects: the recursive object lock with its counts, and memory- and
// file-backed engine I/O.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "uterr.h"
#include "utio.h"
#include "utsem.h"
#include "vptest/hostcontext.h"
#include "vptest/memoryio.h"

namespace {

using vptest::HostContext;

TEST(HostSemaphore, TheHolderMayLockAgain)
{
    HostContext host;
    utSem_o* hSem = host.objectLock().handle();
    // The lock totals only grow, so the checks below are relative to this count, while depth falls
    // back to 0 once every hold is released.
    const int before = host.objectLock().locks();  // the engine's memory object takes it too
    EXPECT_EQ(0, host.objectLock().depth());
    EXPECT_EQ(0, utSemObjectLock(hSem));
    EXPECT_EQ(0, utSemObjectLock(hSem));
    EXPECT_EQ(2, host.objectLock().depth());
    EXPECT_EQ(0, utSemObjectUnlock(hSem));
    EXPECT_EQ(0, utSemObjectUnlock(hSem));
    EXPECT_EQ(before + 2, host.objectLock().locks());
    EXPECT_EQ(before + 2, host.objectLock().unlocks());
    EXPECT_EQ(0, host.messageLock().locks());
}

TEST(HostSemaphore, ExcludesOtherThreads)
{
    HostContext host;
    utSem_o* hSem = host.objectLock().handle();
    // A plain int on purpose: only the semaphore keeps the two threads' increments apart, so 2 x
    // 1000 rounds must give exactly 2000.
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 1000; ++i) {
            // A failed ASSERT returns from the lambda only, ending this thread's loop but not the
            // test.
            ASSERT_EQ(0, utSemObjectLock(hSem));
            ++counter;
            ASSERT_EQ(0, utSemObjectUnlock(hSem));
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(2000, counter);
    EXPECT_EQ(0, host.objectLock().depth());
}

TEST(HostSemaphore, AnInjectedFailureIsReturnedOnce)
{
    HostContext host;
    utSem_o* hSem = host.objectLock().handle();
    // The failure is used up by the first lock, which takes no hold. The second lock succeeds, so
    // a single unlock brings the depth back to 0.
    host.objectLock().failNextLock(-3);
    EXPECT_LT(utSemObjectLock(hSem), 0);
    EXPECT_EQ(0, utSemObjectLock(hSem));
    EXPECT_EQ(0, utSemObjectUnlock(hSem));
    EXPECT_EQ(0, host.objectLock().depth());
}

TEST(HostContext, ErrorsGoToItsList)
{
    HostContext host;
    EXPECT_EQ(0, host.errorCount());
    EXPECT_EQ("", host.newestError());
    // The returned code is not compared directly; numberOf extracts the error number, 0x900C, from
    // it.
    const int32_t code = utErrSet(host.errorList(), 1, "x.cpp", 0, UT_ERR_SEV_FAILURE, 0x900C, "pValue is NULL");
    EXPECT_EQ(0x900Cu, HostContext::numberOf(code));
    EXPECT_EQ(1, host.errorCount());
    EXPECT_EQ("pValue is NULL", host.newestError());
}

TEST(MemoryIO, WrittenBytesReadBack)
{
    HostContext host;
    vptest::MemoryIO io(host.utilities(), 64);
    ASSERT_EQ(0, utIOOpen(io.handle(), UT_IO_MODE_WRITE));
    // The result counts blocks, not bytes: one block of 4 bytes gives 1.
    EXPECT_EQ(1, utIOWriteBlock(io.handle(), "abcd", 4, 1));
    ASSERT_EQ(0, utIOClose(io.handle()));
    EXPECT_EQ("abcd", io.text());

    io.setContent({1, 2, 3});
    ASSERT_EQ(0, utIOOpen(io.handle(), UT_IO_MODE_READ));
    uint8_t bytes[3] = {};
    EXPECT_EQ(1, utIOReadBlock(io.handle(), bytes, 3, 1));
    EXPECT_EQ(0, utIOReadBlock(io.handle(), bytes, 1, 1));  // end of the content
    EXPECT_EQ(3, bytes[2]);
    ASSERT_EQ(0, utIOClose(io.handle()));

    io.clear();
    EXPECT_TRUE(io.content().empty());
}

TEST(MemoryIO, AWriteBeyondTheCapacityFails)
{
    HostContext host;
    vptest::MemoryIO io(host.utilities(), 4);
    ASSERT_EQ(0, utIOOpen(io.handle(), UT_IO_MODE_WRITE));
    // One block of 6 bytes does not fit into 4. Either 0 blocks or a negative error passes.
    EXPECT_LT(utIOWriteBlock(io.handle(), "abcdef", 6, 1), 1);
    ASSERT_EQ(0, utIOClose(io.handle()));
}

TEST(FileIO, WritesAndReadsAFile)
{
    HostContext host;
    const std::string path = ::testing::TempDir() + "vptest_fileio.bin";
    {
        vptest::FileIO io(host.utilities(), path);
        ASSERT_EQ(0, utIOOpen(io.handle(), UT_IO_MODE_WRITE));
        EXPECT_EQ(1, utIOWriteBlock(io.handle(), "engine", 6, 1));
    }
    vptest::FileIO io(host.utilities(), path);
    ASSERT_EQ(0, utIOOpen(io.handle(), UT_IO_MODE_READ));
    // Six characters plus a zero that the read leaves untouched, which terminates the string for
    // the comparison.
    char text[7] = {};
    EXPECT_EQ(1, utIOReadBlock(io.handle(), text, 6, 1));
    EXPECT_STREQ("engine", text);
    ASSERT_EQ(0, utIOClose(io.handle()));
    std::remove(path.c_str());
}

}  // namespace
