// Tests of the select pipe: watched receives and sends, partial transfers, end of file, closed peers.
#include "zel/common/ipc/posix/SelectPipe.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "zel/common/ipc/ObjectCalls.h"
#include "zel/common/ipc/posix/SelectArbiter.h"

namespace zel::common::ipc::posix {
namespace {

// Drives the two ends of a select pipe and checks what each request reports: its state, its byte
// count and its error. The fixture makes the pair and holds both ends as raw pointers, which a
// test may give up early. Transfers run either through sendBuffer and receiveBuffer, or through a
// Request set up with initRequest; after ReceiveAsync it is the WaitFor call on the current
// arbiter that brings the request on. This long timeout bounds waits that should succeed, while
// the 30 ms ones are meant to run out.
constexpr std::uint32_t kTransferLongMs = 20000;

/// A select pipe whose ends the test releases when they are still held.
class SelectPipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::tie(writer, reader) = createSelectPipe();
        ASSERT_NE(writer, nullptr);
        ASSERT_NE(reader, nullptr);
    }
    void TearDown() override
    {
        // An end that the test closed early arrives here as null.
        releaseObject(writer);
        releaseObject(reader);
    }
    void closeWriter()
    {
        releaseObject(writer);
        // Cleared so that TearDown does not release the same reference a second time.
        writer = nullptr;
    }
    void closeReader()
    {
        releaseObject(reader);
        reader = nullptr;
    }
    /// Writes straight into the descriptor, outside any request.
    void rawWrite(std::size_t n)
    {
        std::vector<char> bytes(n, 'x');
        // A failed ASSERT returns only from this helper; the test body goes on.
        ASSERT_EQ(write(writer->descriptor(), bytes.data(), n), static_cast<ssize_t>(n));
    }

    SelectPipe* writer = nullptr;
    SelectPipe* reader = nullptr;
    // Larger than any rawWrite in these tests, so a receive of the full size stays incomplete
    // until a timeout, a cancel or end of file.
    char buffer[100] = {};
    Request receive;
};

TEST_F(SelectPipeTest, SendThenReceiveMovesTheBytes)
{
    const char text[] = "hello";
    std::size_t sent = 0;
    // sizeof counts the terminating zero, so 6 bytes travel and the string comparison below finds
    // its end in the received data.
    EXPECT_EQ(sendBuffer(writer, text, sizeof text, &sent, kTransferLongMs), kTransferDone);
    EXPECT_EQ(sent, sizeof text);
    std::size_t got = 0;
    EXPECT_EQ(receiveBuffer(reader, buffer, sizeof text, &got, kTransferLongMs), kTransferDone);
    EXPECT_EQ(got, sizeof text);
    EXPECT_STREQ(buffer, "hello");
}

TEST_F(SelectPipeTest, ZeroTimeoutPollsOnceAndLeavesTheRequestIdle)
{
    initRequest(receive, buffer, 1, nullptr);
    EXPECT_FALSE(reader->Receive(receive, 0));
    EXPECT_EQ(receive.state, RequestState::Idle);
    rawWrite(1);
    // The failed poll left the request Idle, so it can be started again without another
    // initRequest.
    EXPECT_TRUE(reader->Receive(receive, 0));
    EXPECT_EQ(receive.state, RequestState::Done);
}

TEST_F(SelectPipeTest, PartialReceiveFinishesWithWhatArrived)
{
    rawWrite(10);
    // With Partial, the 10 bytes already in the pipe complete a request for 100.
    initRequest(receive, buffer, sizeof buffer, nullptr, RequestFlag::Partial, nullptr);
    ASSERT_TRUE(reader->Receive(receive, kTransferLongMs));
    EXPECT_EQ(receive.state, RequestState::Done);
    EXPECT_EQ(receive.transferred, 10u);
}

TEST_F(SelectPipeTest, FullReceiveWaitsForAllBytesOrEndOfFile)
{
    initRequest(receive, buffer, sizeof buffer, nullptr);
    reader->ReceiveAsync(receive);
    rawWrite(20);
    // The request wants 100 bytes and gets 20. Only the end of file caused by this close lets it
    // finish; otherwise WaitFor would run into its timeout.
    closeWriter();
    SelectArbiter& arbiter = *currentArbiter();
    ASSERT_TRUE(arbiter.WaitFor(receive, kTransferLongMs));
    EXPECT_EQ(receive.state, RequestState::Done);
    EXPECT_EQ(receive.transferred, 20u);
}

TEST_F(SelectPipeTest, TimedOutReceiveKeepsWhatItRead)
{
    rawWrite(10);
    std::size_t got = 0;
    // The 10 bytes have left the pipe, so the timeout must report them as a finished transfer or
    // they would be lost to the caller.
    EXPECT_EQ(receiveBuffer(reader, buffer, sizeof buffer, &got, 30), kTransferDone);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(std::string(buffer, 10), std::string(10, 'x'));

    // Cancelled after some bytes arrived: the same.
    initRequest(receive, buffer, sizeof buffer, nullptr);
    reader->ReceiveAsync(receive);
    rawWrite(3);
    EXPECT_FALSE(currentArbiter()->WaitFor(receive, 30));  // reads the 3 bytes, waits for more
    // Cancelling a request that already holds bytes ends it as Done; CancelStopsWatching shows the
    // case without bytes, which goes back to Idle.
    reader->Cancel(receive);
    EXPECT_EQ(receive.state, RequestState::Done);
    EXPECT_EQ(receive.transferred, 3u);
}

TEST_F(SelectPipeTest, TimedOutWriteReportsWhatIsOnTheStream)
{
    // Nobody reads: the pipe takes what fits, then the time runs out.
    std::vector<char> data(1024 * 1024, 'w');
    std::size_t sent = 0;
    // Relies on the pipe holding less than 1 MiB, so that the send gets stuck part way.
    EXPECT_EQ(sendBuffer(writer, data.data(), data.size(), &sent, 30), kTransferDone);
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, data.size());
    std::size_t onStream = 0;
    std::size_t got = 0;
    std::vector<char> drained(data.size());
    // A round that times out still returns what it read, so the loop ends only when a round brings
    // nothing. Each round overwrites the buffer, as only the count matters.
    while (receiveBuffer(reader, drained.data(), drained.size(), &got, 30) == kTransferDone && got > 0) {
        onStream += got;
    }
    EXPECT_EQ(onStream, sent);  // nothing written is unaccounted for
}

TEST_F(SelectPipeTest, SendToPipeWithoutReaderFailsClosed)
{
    closeReader();
    const char byte = 1;
    // POSIX answers a write to a pipe without a reader with EPIPE and SIGPIPE, and that signal by
    // default ends the process. The send has to survive this and report Closed.
    EXPECT_EQ(sendBuffer(writer, &byte, 1, nullptr, kTransferLongMs), static_cast<std::uint32_t>(RequestError::Closed));
}

TEST_F(SelectPipeTest, LargeSendIsWrittenAsTheReaderDrains)
{
    std::vector<char> data(256 * 1024);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The pattern repeats only every 256 bytes, so lost, doubled or swapped pieces show up
        // unless they are shifted by a multiple of that.
        data[i] = static_cast<char>(i * 7);
    }
    std::vector<char> received(data.size());
    std::size_t got = 0;
    // The reader needs its own thread because sendBuffer blocks this one until the data is
    // written. The join must come before got and received are read.
    std::thread drain([&] {
        receiveBuffer(reader, received.data(), received.size(), &got, kTransferLongMs);
    });
    std::size_t sent = 0;
    EXPECT_EQ(sendBuffer(writer, data.data(), data.size(), &sent, kTransferLongMs), kTransferDone);
    drain.join();
    EXPECT_EQ(sent, data.size());
    EXPECT_EQ(got, data.size());
    EXPECT_EQ(received, data);
}

TEST_F(SelectPipeTest, EmptySendFinishesAtOnce)
{
    Request send;
    initRequest(send, nullptr, 0, nullptr);
    EXPECT_TRUE(writer->Send(send, kTransferLongMs));
    EXPECT_EQ(send.state, RequestState::Done);
}

TEST_F(SelectPipeTest, CallsAndRepliesAreRefused)
{
    Request request;
    Request reply;
    // True means that the call has finished, not that it succeeded; the outcome is in the error
    // fields.
    EXPECT_TRUE(writer->Call(request, reply, kTransferLongMs));
    EXPECT_EQ(request.error, RequestError::NotSupported);
    EXPECT_EQ(reply.error, RequestError::NotSupported);
    Request received;
    // States set by hand: received poses as a message that has arrived, and reply drops the
    // failure left by the Call above.
    received.state = RequestState::Done;
    reply.state = RequestState::Idle;
    reader->ReplyAsync(received, reply);
    EXPECT_TRUE(currentArbiter()->TakeCompleted(reply));
    EXPECT_EQ(reply.error, RequestError::NotSupported);
    EXPECT_EQ(received.state, RequestState::Done);  // only the reply fails
    EXPECT_FALSE(currentArbiter()->TakeCompleted(received));
}

TEST_F(SelectPipeTest, CancelStopsWatching)
{
    initRequest(receive, buffer, 1, nullptr);
    reader->ReceiveAsync(receive);
    reader->Cancel(receive);
    EXPECT_EQ(receive.state, RequestState::Idle);
    rawWrite(1);
    // Nothing watches the descriptor now: the byte stays for the next receive.
    Request next;
    initRequest(next, buffer, 1, nullptr);
    // Were the cancelled request still watched, it could take the byte and this receive would time
    // out.
    EXPECT_TRUE(reader->Receive(next, kTransferLongMs));
    EXPECT_EQ(receive.state, RequestState::Idle);
}

TEST(SelectPipeDescriptors, DescriptorAboveTheSelectSetLimitIsServed)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // An fd_set only has room for descriptors below FD_SETSIZE, so this number cannot go into a
    // plain one.
    const int high = FD_SETSIZE + 10;
    if (limit.rlim_cur <= static_cast<rlim_t>(high)) {
        if (limit.rlim_max <= static_cast<rlim_t>(high)) {
            GTEST_SKIP() << "descriptor limit too low";
        }
        // The highest usable descriptor is the limit minus one: with FD_SETSIZE at 1024, high is
        // 1034 and the limit must be 1035.
        limit.rlim_cur = high + 1;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(dup2(fds[0], high), high);
    close(fds[0]);
    SelectPipe* reader = wrapDescriptor(high);
    // pipe() creates blocking descriptors, so the flag must come from wrapDescriptor.
    EXPECT_NE(fcntl(high, F_GETFL) & O_NONBLOCK, 0);
    ASSERT_EQ(write(fds[1], "z", 1), 1);
    char byte = 0;
    std::size_t got = 0;
    EXPECT_EQ(receiveBuffer(reader, &byte, 1, &got, kTransferLongMs), kTransferDone);
    EXPECT_EQ(byte, 'z');
    releaseObject(reader);
    close(fds[1]);
}

}  // namespace
}  // namespace zel::common::ipc::posix
