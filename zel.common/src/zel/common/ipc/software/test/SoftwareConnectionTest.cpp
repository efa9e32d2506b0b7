// Tests of the software connection: sends, calls and replies between threads, closing and cancelling.
#include "zel/common/ipc/software/SoftwareConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "zel/common/ipc/ObjectCalls.h"
#include "zel/common/ipc/posix/SelectArbiter.h"
#include "zel/common/ipc/software/test/Waiting.h"

namespace zel::common::ipc::software {
namespace {

using testing::kLongMs;

/// A connection whose ends the test may release early.
class SoftwareConnectionTest : public ::testing::Test {
protected:
    // The two pointers are null until the constructor body ties them to the new ends. From here on
    // the fixture owns one reference to each end.
    SoftwareConnectionTest() { std::tie(writer, reader) = createSoftwareConnection(); }
    ~SoftwareConnectionTest() override
    {
        // A test that closed an end early leaves a null here, which releaseObject ignores, so the
        // end is not released twice.
        releaseObject(writer);
        releaseObject(reader);
    }
    void closeReader()
    {
        releaseObject(reader);
        reader = nullptr;
    }
    void closeWriter()
    {
        releaseObject(writer);
        writer = nullptr;
    }

    /// A call on this thread whose request a receive on this thread holds (CallReceived).
    void holdCall()
    {
        // The call goes first and stays queued, so the receive finds it at once and the wait can
        // have a zero timeout. One thread can play both sides because both steps are asynchronous.
        // The ASSERT lines leave just this helper, so the calling test goes on after a failure
        // here.
        writer->CallAsync(request, reply);
        reader->ReceiveAsync(received);
        ASSERT_TRUE(currentArbiter()->WaitFor(received, 0));
        ASSERT_EQ(received.state, RequestState::CallReceived);
    }

    SoftwareConnectionWriter* writer = nullptr;
    SoftwareConnectionReader* reader = nullptr;
    // As members, these records are still alive while the destructor body releases the ends. That
    // matters because the connection changes the caller's own records, and a test may stop with a
    // call still held.
    Request request;
    Request reply;
    Request received;
};

TEST_F(SoftwareConnectionTest, SendMeetsAWaitingReceiveOnAnotherThread)
{
    char received[8] = {};
    std::size_t got = 0;
    std::uint32_t result = 0;
    // Nothing forces the receive to be queued before the send; the long timeouts on both sides let
    // either order succeed. The result and the count are written by the receiver thread and read
    // after the join.
    std::thread receiver([&] { result = receiveBuffer(reader, received, sizeof received, &got, kLongMs); });
    // sizeof counts the terminating NUL, so 5 bytes travel and the received text can be compared
    // as a C string.
    const char text[] = "ping";
    std::size_t sent = 0;
    EXPECT_EQ(sendBuffer(writer, text, sizeof text, &sent, kLongMs), kTransferDone);
    receiver.join();
    EXPECT_EQ(result, kTransferDone);
    EXPECT_EQ(sent, sizeof text);
    EXPECT_EQ(got, sizeof text);
    EXPECT_STREQ(received, "ping");
}

TEST_F(SoftwareConnectionTest, QueuedSendIsTakenByALaterReceive)
{
    const char text[3] = {1, 2, 3};
    Request send;
    initRequest(send, const_cast<char*>(text), sizeof text, nullptr);
    writer->SendAsync(send);
    // With no receive to meet, the send stays queued, so its record and its data must outlive this
    // state.
    EXPECT_EQ(send.state, RequestState::SendPending);
    char buffer[2] = {};
    Request receive;
    initRequest(receive, buffer, sizeof buffer, nullptr);
    // Three bytes meet a buffer of two: two are copied, both sides count 2, and the send is still
    // finished as Done although its third byte was not delivered.
    ASSERT_TRUE(reader->Receive(receive, 0));
    EXPECT_EQ(receive.transferred, 2u);
    // The send was completed by the receive and is waiting in this thread's arbiter, so a zero
    // timeout is enough to take it out.
    ASSERT_TRUE(currentArbiter()->WaitFor(send, 0));
    EXPECT_EQ(send.state, RequestState::Done);
    EXPECT_EQ(send.transferred, 2u);
}

TEST_F(SoftwareConnectionTest, SynchronousTimeoutsLeaveRequestsIdle)
{
    Request send;
    // False means that the time ran out and the request was withdrawn. True would mean finished,
    // whether in success or in failure.
    EXPECT_FALSE(writer->Send(send, 0));
    EXPECT_EQ(send.state, RequestState::Idle);
    Request receive;
    // Had the send above stayed queued, this receive would have met it and returned true.
    EXPECT_FALSE(reader->Receive(receive, 10));
    EXPECT_EQ(receive.state, RequestState::Idle);
    // Neither stayed queued: a new send waits again.
    EXPECT_FALSE(writer->Send(send, 0));
}

TEST_F(SoftwareConnectionTest, SendWithoutReaderFailsClosed)
{
    Request queued;
    writer->SendAsync(queued);
    // Releasing the last reference to the reader finishes the send that is already queued, with
    // Closed as its error.
    closeReader();
    ASSERT_TRUE(currentArbiter()->WaitFor(queued, 0));
    EXPECT_EQ(queued.state, RequestState::Failed);
    EXPECT_EQ(queued.error, RequestError::Closed);
    Request later;
    // The call returns true although nothing was sent: the request is finished, and its error
    // field tells how.
    EXPECT_TRUE(writer->Send(later, kLongMs));
    EXPECT_EQ(later.error, RequestError::Closed);
}

TEST_F(SoftwareConnectionTest, ReceiveWaitingWhenTheWriterGoesFailsClosed)
{
    std::atomic<bool> started{false};
    Request receive;
    bool finished = false;
    // The receive is issued and awaited on the same thread, since its completion is collected
    // through that thread's own arbiter.
    std::thread receiver([&] {
        reader->ReceiveAsync(receive);
        // The flag is set after the receive is queued, so the main thread cannot close the writer
        // before there is a receive to fail.
        started = true;
        finished = currentArbiter()->WaitFor(receive, kLongMs);
    });
    while (!started.load()) {
        std::this_thread::yield();
    }
    closeWriter();
    receiver.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(receive.error, RequestError::Closed);
}

/// The reader's thread answers one call: an asynchronous receive, then a reply of `answer`.
void answerOneCall(SoftwareConnectionReader* reader, const char* answer, std::size_t size, char* question)
{
    Request received;
    // The fixed size 8 must match the buffer that the caller passes as question.
    initRequest(received, question, 8, nullptr);
    reader->ReceiveAsync(received);
    // A failed ASSERT on this helper thread ends the helper without a reply; the caller's own
    // timeout then ends its call.
    ASSERT_TRUE(currentArbiter()->WaitFor(received, kLongMs));
    ASSERT_EQ(received.state, RequestState::CallReceived);
    Request reply;
    // A request record takes a mutable pointer for both directions, hence the cast; as a reply the
    // text is read and not written.
    initRequest(reply, const_cast<char*>(answer), size, nullptr);
    // The caller is already waiting for its answer, so the reply finishes within a zero timeout
    // and moves the held receive from CallReceived to Done.
    EXPECT_TRUE(reader->Reply(received, reply, 0));
    EXPECT_EQ(reply.state, RequestState::Done);
    EXPECT_EQ(received.state, RequestState::Done);
}

TEST_F(SoftwareConnectionTest, CallGetsTheReplyCutToItsBuffer)
{
    char question[8] = {};
    std::thread server([&] { answerOneCall(reader, "abc", 3, question); });
    char ask[] = "q?";
    char answer[2] = {};
    initRequest(request, ask, sizeof ask, nullptr);
    initRequest(reply, answer, sizeof answer, nullptr);
    ASSERT_TRUE(writer->Call(request, reply, kLongMs));
    server.join();
    EXPECT_EQ(request.state, RequestState::Done);
    EXPECT_EQ(reply.state, RequestState::Done);
    // The server replies with 3 bytes and the caller has room for 2, so "abc" arrives as "ab". The
    // server's reply is still Done, and the caller learns the length from the count.
    EXPECT_EQ(reply.transferred, 2u);
    EXPECT_EQ(std::string(answer, 2), "ab");
    EXPECT_STREQ(question, "q?");
}

TEST_F(SoftwareConnectionTest, SynchronousReceiveRefusesACall)
{
    // A synchronous receive does not hold a call for a later reply. It finishes as failed with
    // UnexpectedCall, and the caller is released with NoCall on both of its records instead of
    // waiting out its timeout.
    std::thread server([&] { EXPECT_TRUE(reader->Receive(received, kLongMs)); });
    ASSERT_TRUE(writer->Call(request, reply, kLongMs));
    server.join();
    EXPECT_EQ(received.state, RequestState::Failed);
    EXPECT_EQ(received.error, RequestError::UnexpectedCall);
    EXPECT_EQ(request.error, RequestError::NoCall);
    EXPECT_EQ(reply.error, RequestError::NoCall);
}

TEST_F(SoftwareConnectionTest, ReplyAfterTheCallerGaveUpFailsNoPeer)
{
    holdCall();
    // Cancelling the request withdraws the reply record with it, so both are idle and may be used
    // again at once.
    writer->Cancel(request);
    EXPECT_EQ(request.state, RequestState::Idle);
    EXPECT_EQ(reply.state, RequestState::Idle);
    Request answer;
    // The reader is told that the caller has gone when it replies. The held receive is used up by
    // this attempt, which is why the second reply below finds no call to answer.
    EXPECT_TRUE(reader->Reply(received, answer, 0));
    EXPECT_EQ(answer.error, RequestError::NoPeer);
    EXPECT_EQ(received.state, RequestState::Done);

    Request stray;
    EXPECT_TRUE(reader->Reply(received, stray, 0));
    EXPECT_EQ(stray.error, RequestError::NoCall);
}

TEST_F(SoftwareConnectionTest, ReaderCancellingAHeldCallTellsTheCaller)
{
    holdCall();
    // Giving up a held call finishes the caller's side: the request is posted to the caller's
    // arbiter and the reply record fails with the same error, so waiting for the request covers
    // both.
    reader->Cancel(received);
    EXPECT_EQ(received.state, RequestState::Idle);
    ASSERT_TRUE(currentArbiter()->WaitFor(request, 0));
    EXPECT_EQ(request.error, RequestError::NoPeer);
    EXPECT_EQ(reply.error, RequestError::NoPeer);
}

TEST_F(SoftwareConnectionTest, CallTimingOutIsCutFromItsReceive)
{
    EXPECT_FALSE(writer->Call(request, reply, 0));
    EXPECT_EQ(request.state, RequestState::Idle);
    Request receive;
    EXPECT_FALSE(reader->Receive(receive, 0));  // nothing stayed queued
}

TEST_F(SoftwareConnectionTest, CallsFromManyThreadsEachGetTheirAnswer)
{
    constexpr int kCallers = 4;
    constexpr int kCallsEach = 100;
    // The server answers exactly 4 * 100 = 400 calls. If a call were lost, its next wait would run
    // into the timeout and end the thread, so the join below still returns.
    std::thread server([&] {
        for (int n = 0; n < kCallers * kCallsEach; ++n) {
            std::uint32_t question = 0;
            Request received;
            initRequest(received, &question, sizeof question, nullptr);
            reader->ReceiveAsync(received);
            ASSERT_TRUE(currentArbiter()->WaitFor(received, kLongMs));
            std::uint32_t answer = question * 2;
            Request reply;
            initRequest(reply, &answer, sizeof answer, nullptr);
            // The records and both numbers live for one pass of the loop, so the reply must be
            // finished with them when this returns.
            reader->Reply(received, reply, 0);
        }
    });
    std::atomic<int> right{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        // The caller number is captured by value because the loop changes it while the threads
        // run; the shared writer and counter are captured by reference.
        callers.emplace_back([&, c] {
            for (int n = 0; n < kCallsEach; ++n) {
                // Questions do not repeat between callers, as n stays below 1000. Caller 2 asks
                // 2037 in its call 37 and accepts 4074 alone, so an answer handed to the wrong
                // caller is noticed.
                std::uint32_t question = static_cast<std::uint32_t>(c * 1000 + n);
                std::uint32_t answer = 0;
                Request request;
                Request reply;
                initRequest(request, &question, sizeof question, nullptr);
                initRequest(reply, &answer, sizeof answer, nullptr);
                // Call also returns true for a failed request, so the state of the reply has to be
                // checked as well.
                if (writer->Call(request, reply, kLongMs) && reply.state == RequestState::Done &&
                    answer == question * 2) {
                    ++right;
                }
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    server.join();
    EXPECT_EQ(right.load(), kCallers * kCallsEach);
}

}  // namespace
}  // namespace zel::common::ipc::software
