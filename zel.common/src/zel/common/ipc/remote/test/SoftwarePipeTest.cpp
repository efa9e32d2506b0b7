#include <gtest/gtest.h>

#include <string>

#include "zel/common/ipc/Object.h"
#include "zel/common/ipc/posix/SelectArbiter.h"
#include "zel/common/ipc/remote/ConnectionPair.h"
#include "zel/common/ipc/remote/SoftwarePipe.h"

using namespace zel::common::ipc;

namespace {

class SoftwarePipe : public testing::Test {
protected:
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

}  // namespace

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
    EXPECT_FALSE(finishedAtOnce(whole));
    EXPECT_EQ(whole.transferred, 6u);
    reader->Cancel(whole);

    std::string more = "abcdef";
    Request again;
    initRequest(again, more.data(), more.size(), nullptr);
    writer->SendAsync(again);
    ASSERT_TRUE(finishedAtOnce(again));
    Request partial;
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

TEST_F(SoftwarePipe, EndsRefuseTheOtherDirection) {
    Request r;
    initRequest(r, nullptr, 0, nullptr);
    EXPECT_TRUE(writer->Receive(r, 0));
    EXPECT_EQ(r.error, RequestError::NotSupported);
    Request reply;
    initRequest(reply, nullptr, 0, nullptr);
    EXPECT_TRUE(reader->Call(r, reply, 0));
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
    EXPECT_EQ(pending.state, RequestState::Idle);
    Request late;
    initRequest(late, data.data(), data.size(), nullptr);
    ends.second->SendAsync(late);
    EXPECT_FALSE(currentArbiter()->WaitFor(pending, 0));
    ends.second->Cancel(late);
    currentArbiter()->Withdraw(send);
    releaseObject(ends.first);
    releaseObject(ends.second);
}
