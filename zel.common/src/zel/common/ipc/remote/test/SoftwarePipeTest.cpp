/*
 * Exercises the software pipe and the software connection pair within one process. Bytes go from
 * the writer to a waiting receive or into a ring of 4096 bytes, from which later receives take
 * them. The tests start requests and ask the arbiter with a time of 0, so they see what was
 * settled at once and what still waits. A receive that took some bytes before it was cancelled or
 * timed out ends as Done with that count; one that took none goes back to Idle. Closing an end
 * finishes what the other end has pending.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "zel/common/ipc/Object.h"
#include "zel/common/ipc/ObjectCalls.h"
#include "zel/common/ipc/posix/SelectArbiter.h"
#include "zel/common/ipc/remote/ConnectionPair.h"
#include "zel/common/ipc/remote/SoftwarePipe.h"

using namespace zel::common::ipc;

namespace {

class SoftwarePipe : public testing::Test {
protected:
    // A test that closes an end itself must set its pointer to null, or the end would be released
    // twice.
    ~SoftwarePipe() override {
        releaseObject(writer);
        releaseObject(reader);
    }

    /// Starts a request and says whether it finished at once.
    bool finishedAtOnce(Request& r) { return currentArbiter()->WaitFor(r, 0); }

    std::pair<Object*, Object*> ends = software::createSoftwarePipe();
    Object* writer = ends.first;
    Object* reader = ends.second;
};

TEST_F(SoftwarePipe, RingKeepsBytesUntilTheyAreRead) {
    std::string ten = "0123456789";
    Request send;
    initRequest(send, ten.data(), ten.size(), nullptr);
    writer->SendAsync(send);
    ASSERT_TRUE(finishedAtOnce(send));
    EXPECT_EQ(send.state, RequestState::Done);

    char buffer[100] = {};
    Request four;
    initRequest(four, buffer, 4, nullptr);
    reader->ReceiveAsync(four);
    ASSERT_TRUE(finishedAtOnce(four));
    EXPECT_EQ(std::string(buffer, 4), "0123");

    Request whole;
    initRequest(whole, buffer, sizeof buffer, nullptr);
    reader->ReceiveAsync(whole);
    // The 100-byte receive takes the 6 bytes left in the ring and waits for 94 more.
    EXPECT_FALSE(finishedAtOnce(whole));
    EXPECT_EQ(whole.transferred, 6u);
    reader->Cancel(whole);
    EXPECT_EQ(whole.state, RequestState::Done);  // the 6 bytes it took stay its own
    EXPECT_EQ(whole.transferred, 6u);
    EXPECT_EQ(std::string(buffer, 6), "456789");

    std::string more = "abcdef";
    Request again;
    initRequest(again, more.data(), more.size(), nullptr);
    writer->SendAsync(again);
    ASSERT_TRUE(finishedAtOnce(again));
    Request partial;
    // With Partial the receive is content with the 6 bytes there are, where the one before waited
    // for a full buffer.
    initRequest(partial, buffer, sizeof buffer, nullptr, RequestFlag::Partial, nullptr);
    reader->ReceiveAsync(partial);
    ASSERT_TRUE(finishedAtOnce(partial));
    EXPECT_EQ(partial.transferred, 6u);
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
}

TEST_F(SoftwarePipe, FullRingHoldsALargeSendUnlessPartial) {
    std::string big(5000, 'x');
    Request send;
    initRequest(send, big.data(), big.size(), nullptr);
    writer->SendAsync(send);
    EXPECT_FALSE(finishedAtOnce(send));
    // Of the 5000 bytes 4096 fit into the ring; the send keeps waiting with the last 904.
    EXPECT_EQ(send.transferred, 4096u);
    writer->Cancel(send);

    auto other = software::createSoftwarePipe();
    Request partial;
    initRequest(partial, big.data(), big.size(), nullptr, RequestFlag::Partial, nullptr);
    other.first->SendAsync(partial);
    ASSERT_TRUE(finishedAtOnce(partial));
    EXPECT_EQ(partial.transferred, 4096u);
    releaseObject(other.first);
    releaseObject(other.second);
}

TEST_F(SoftwarePipe, WaitingReceiveTakesStraightFromTheSend) {
    char buffer[100];
    Request receive;
    initRequest(receive, buffer, sizeof buffer, nullptr);
    reader->ReceiveAsync(receive);
    std::string data(150, 'd');
    Request send;
    initRequest(send, data.data(), data.size(), nullptr);
    writer->SendAsync(send);
    ASSERT_TRUE(finishedAtOnce(receive));
    // The first 100 bytes fill the waiting buffer and the other 50 go into the ring, so both
    // requests finish.
    EXPECT_EQ(receive.transferred, 100u);
    ASSERT_TRUE(finishedAtOnce(send));
    EXPECT_EQ(send.transferred, 150u);  // the rest went into the ring
}

TEST_F(SoftwarePipe, ClosingAnEndFinishesThePeersRequests) {
    char buffer[10];
    Request receive;
    initRequest(receive, buffer, sizeof buffer, nullptr);
    reader->ReceiveAsync(receive);
    releaseObject(writer);
    writer = nullptr;
    ASSERT_TRUE(finishedAtOnce(receive));
    // For a receive the end of the stream is Done with 0 bytes. The send below ends as Failed with
    // Closed, since its last 904 bytes can no longer be delivered.
    EXPECT_EQ(receive.state, RequestState::Done);
    EXPECT_EQ(receive.transferred, 0u);

    auto other = software::createSoftwarePipe();
    std::string big(5000, 'x');
    Request send;
    initRequest(send, big.data(), big.size(), nullptr);
    other.first->SendAsync(send);
    releaseObject(other.second);
    ASSERT_TRUE(finishedAtOnce(send));
    EXPECT_EQ(send.state, RequestState::Failed);
    EXPECT_EQ(send.error, RequestError::Closed);
    releaseObject(other.first);
}

TEST_F(SoftwarePipe, TimedOutTransfersReportWhatTheyMoved) {
    // 10 bytes in the ring, a 20-byte receive that does not wait: it ends with the 10 bytes.
    std::string ten = "0123456789";
    std::size_t moved = 99;
    EXPECT_EQ(sendBuffer(writer, ten.data(), ten.size(), &moved, 0), kTransferDone);
    char buffer[20] = {};
    EXPECT_EQ(receiveBuffer(reader, buffer, sizeof buffer, &moved, 0), kTransferDone);
    EXPECT_EQ(moved, 10u);
    EXPECT_EQ(std::string(buffer, 10), ten);

    // Nothing moved: the time ran out and the request is Idle, as before.
    Request empty;
    initRequest(empty, buffer, sizeof buffer, nullptr);
    EXPECT_FALSE(reader->Receive(empty, 0));
    EXPECT_EQ(empty.state, RequestState::Idle);
    EXPECT_EQ(empty.transferred, 0u);

    // A send that times out with the ring full says how much of it is on the stream...
    std::string big(5000, 'b');
    Request send;
    initRequest(send, big.data(), big.size(), nullptr);
    // True means that the request is finished, not that all 5000 bytes went: the time ran out with
    // 904 left, and the send ends as Done with 4096.
    EXPECT_TRUE(writer->Send(send, 0));
    EXPECT_EQ(send.state, RequestState::Done);
    EXPECT_EQ(send.transferred, 4096u);
    // ...and exactly that much arrives.
    std::string received(5000, '\0');
    EXPECT_EQ(receiveBuffer(reader, received.data(), received.size(), &moved, 0), kTransferDone);
    EXPECT_EQ(moved, 4096u);
    EXPECT_FALSE(pollObject(reader));
}

// A receive whose time ran out while the writer closed is never finished afterwards: the closing
// writer finishes only what is still queued, so the waiter's arbiter never sees it again.
TEST(SoftwarePipeClose, AReceiveThatTimedOutIsNotFinishedByTheClosingWriter) {
    constexpr int kRounds = 10;
    constexpr std::size_t kQueuedAhead = 5000;  // finished one by one when the writer closes
    int late = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto ends = software::createSoftwarePipe();
        // The vector gets its full size at once, since requests must not move while they are
        // queued.
        std::vector<Request> ahead(kQueuedAhead);
        for (Request& r : ahead) {
            // No byte is sent in this test, so the null buffer of these one-byte receives is not
            // written to.
            initRequest(r, nullptr, 1, nullptr);
            ends.second->ReceiveAsync(r);
        }
        std::atomic<int> attempts{0};
        std::atomic<bool> closed{false};
        std::atomic<int> seenLate{0};
        std::thread waiter([&] {
            std::deque<Request> tries;  // every request stays in place until the end of the round
            char byte = 0;
            while (!closed.load()) {
                // Growing a deque at its end leaves the earlier elements where they are, which a
                // vector does not promise.
                tries.emplace_back();
                initRequest(tries.back(), &byte, 1, nullptr);
                if (ends.second->Receive(tries.back(), 0)) {
                    break;  // the writer is gone: end of stream
                }
                attempts.fetch_add(1);
            }
            // The waiter must stay until the close is complete; a late finish could otherwise
            // reach its arbiter after the count below.
            while (!closed.load()) {
                std::this_thread::yield();
            }
            int n = 0;
            while (waitAnyRequest(0) != nullptr) ++n;
            seenLate.store(n);
        });
        // Fifty timed-out tries show that the waiter is in its loop, so the close runs against
        // receives that are timing out.
        while (attempts.load() < 50) {
            std::this_thread::yield();
        }
        releaseObject(ends.first);
        closed.store(true);
        waiter.join();
        late += seenLate.load();
        for (Request& r : ahead) {
            // These receives were started on this thread, so its own arbiter must report each of
            // them, ended by the close as end of stream.
            ASSERT_TRUE(currentArbiter()->WaitFor(r, 0));
            EXPECT_EQ(r.state, RequestState::Done);
        }
        releaseObject(ends.second);
    }
    EXPECT_EQ(late, 0);
}

TEST_F(SoftwarePipe, EndsRefuseTheOtherDirection) {
    Request r;
    initRequest(r, nullptr, 0, nullptr);
    // True says that the request is finished; the refusal is in its error.
    EXPECT_TRUE(writer->Receive(r, 0));
    EXPECT_EQ(r.error, RequestError::NotSupported);
    Request reply;
    initRequest(reply, nullptr, 0, nullptr);
    EXPECT_TRUE(reader->Call(r, reply, 0));
    // Both requests of a refused call are failed, so a caller that looks just at the reply learns
    // of it too.
    EXPECT_EQ(reply.state, RequestState::Failed);
    EXPECT_EQ(reply.error, RequestError::NotSupported);
}

TEST(ConnectionPair, EachEndReceivesWhatTheOtherSends) {
    auto ends = impl::createSoftwareConnectionPair();
    char buffer[8] = {};
    Request receive;
    initRequest(receive, buffer, sizeof buffer, nullptr);
    ends.second->ReceiveAsync(receive);
    std::string data = "ping";
    Request send;
    initRequest(send, data.data(), data.size(), nullptr);
    ends.first->SendAsync(send);
    ASSERT_TRUE(currentArbiter()->WaitFor(receive, 0));
    EXPECT_EQ(std::string(buffer, receive.transferred), "ping");

    // A pending receive is cancelled on the receiving side only.
    Request pending;
    initRequest(pending, buffer, sizeof buffer, nullptr);
    ends.first->ReceiveAsync(pending);
    EXPECT_EQ(pending.state, RequestState::ReceivePending);
    ends.first->Cancel(pending);
    // No bytes had arrived, so the request goes back to Idle, unlike the cancelled receive in the
    // first test, which had taken 6.
    EXPECT_EQ(pending.state, RequestState::Idle);
    Request late;
    initRequest(late, data.data(), data.size(), nullptr);
    ends.second->SendAsync(late);
    EXPECT_FALSE(currentArbiter()->WaitFor(pending, 0));
    ends.second->Cancel(late);
    // The first send was never waited for, so it is taken off the arbiter before it goes out of
    // scope.
    currentArbiter()->Withdraw(send);
    releaseObject(ends.first);
    releaseObject(ends.second);
}

}  // namespace
