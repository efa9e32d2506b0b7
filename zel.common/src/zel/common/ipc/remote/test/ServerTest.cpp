/*
 * Drives a server connection with the test in the role of the remote peer. Requests started on a
 * ServerObject turn into frames that server.written() hands over, and frames given to
 * server.feed() finish those requests or start operations on local objects. Answers are matched to
 * requests by the id in the frame, so a test must answer with the id that went out. The arbiter
 * waits use a time of 0, because feed() has already delivered the result when it returns. Where
 * another thread is involved, the tests poll for frames instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "RemoteTestSupport.h"
#include "zel/common/ipc/ObjectCalls.h"
#include "zel/common/ipc/posix/SelectArbiter.h"
#include "zel/common/ipc/remote/LocalNameServer.h"
#include "zel/common/ipc/remote/NameRegistry.h"
#include "zel/common/ipc/remote/ServerObject.h"
#include "zel/common/ipc/software/LinuxSemaphore.h"

using namespace zel::common::ipc;
using namespace zel::common::ipc::impl;
using namespace remotetest;

namespace {

// The id that a fresh connection gives its first request; the second gets 43, which
// ObjectsTravelAsIndexes relies on.
constexpr uint32_t kFirstId = 42;

class PlayedConnection : public testing::Test {
protected:
    // The body of a destructor runs before the members are destroyed, so the proxy is released
    // while the server it points to still exists.
    ~PlayedConnection() override { releaseObject(proxy); }

    Arbiter& arbiter() { return *currentArbiter(); }

    PlayedServer server;
    // Index 7 names the peer's object and is the first word of the send, receive, call and cancel
    // frames written through this proxy.
    Object* proxy = new ServerObject(&server, 7);
};

TEST_F(PlayedConnection, AcceptingSideSaysHelloFirstAndHoldsTheRestUntilAcknowledged) {
    // The other tests leave this state alone and their frames go out without a hello, so only this
    // one has to set it.
    server.setHandshakeState(Server::kHelloDue);
    char data[] = "abc";
    Request send;
    initRequest(send, data, 3, nullptr);
    proxy->SendAsync(send);
    EXPECT_EQ(server.written(), (std::vector<std::string>{body(kMsgHello, {0, 0})}));
    EXPECT_TRUE(server.written().empty());
    ASSERT_TRUE(server.feed(body(kMsgHelloAck, {0, 0})));
    EXPECT_EQ(server.written(), (std::vector<std::string>{body(kMsgSend, {7, kFirstId, 0}, "abc")}));
    // No result will come, and the request and its data live in this scope, so the send is taken
    // back before they go.
    proxy->Cancel(send);
}

TEST_F(PlayedConnection, HelloIsAcknowledged) {
    ASSERT_TRUE(server.feed(body(kMsgHello, {0, 0})));
    EXPECT_EQ(server.written(), (std::vector<std::string>{body(kMsgHelloAck, {0, 0})}));
}

TEST_F(PlayedConnection, SendFinishesWithThePeersResult) {
    char data[] = "hello";
    Request send;
    initRequest(send, data, 5, nullptr);
    proxy->SendAsync(send);
    EXPECT_EQ(send.state, RequestState::SendPending);
    EXPECT_EQ(server.written(), (std::vector<std::string>{body(kMsgSend, {7, kFirstId, 0}, "hello")}));
    // The words are the id, the status and the byte count: 1 finishes the request as Done and 5
    // becomes transferred.
    ASSERT_TRUE(server.feed(body(kMsgSendResult, {kFirstId, 1, 5})));
    ASSERT_TRUE(arbiter().WaitFor(send, 0));
    EXPECT_EQ(send.state, RequestState::Done);
    EXPECT_EQ(send.transferred, 5u);
}

TEST_F(PlayedConnection, SendWithoutReplyIsDoneOnceWritten) {
    char data[] = "x";
    Request send;
    initRequest(send, data, 1, nullptr, RequestFlag::NoReply, nullptr);
    proxy->SendAsync(send);
    // The frame is still in the server. Taking it out with written() is what finishes the request,
    // with no frame from the peer.
    EXPECT_FALSE(arbiter().WaitFor(send, 0));
    EXPECT_EQ(server.written().size(), 1u);
    ASSERT_TRUE(arbiter().WaitFor(send, 0));
    EXPECT_EQ(send.state, RequestState::Done);
    EXPECT_EQ(send.transferred, 0u);
}

TEST_F(PlayedConnection, FailedResultCarriesTheError) {
    Request send;
    initRequest(send, nullptr, 0, nullptr);
    proxy->SendAsync(send);
    server.written();
    // A status of 0x00040000 comes out as Failed with Closed, where 1 in the same place means
    // Done.
    ASSERT_TRUE(server.feed(body(kMsgSendResult, {kFirstId, 0x00040000, 0})));
    ASSERT_TRUE(arbiter().WaitFor(send, 0));
    EXPECT_EQ(send.state, RequestState::Failed);
    EXPECT_EQ(send.error, RequestError::Closed);
}

TEST_F(PlayedConnection, ReceiveThatMeetsACallIsAnsweredWithAReply) {
    char buffer[16] = {};
    Request receive;
    initRequest(receive, buffer, sizeof buffer, nullptr);
    proxy->ReceiveAsync(receive);
    EXPECT_EQ(server.written(), (std::vector<std::string>{body(kMsgReceive, {7, kFirstId, 16, 0})}));
    // Status 2 says that the receive met a call: the request ends as CallReceived, not Done, and
    // its id then names the call to be answered.
    ASSERT_TRUE(server.feed(body(kMsgReceiveResult, {kFirstId, 2}, "question")));
    ASSERT_TRUE(arbiter().WaitFor(receive, 0));
    EXPECT_EQ(receive.state, RequestState::CallReceived);
    EXPECT_EQ(std::string(buffer, receive.transferred), "question");

    char answer[] = "answer";
    Request reply;
    initRequest(reply, answer, 6, nullptr);
    proxy->ReplyAsync(receive, reply);
    EXPECT_EQ(server.written(), (std::vector<std::string>{body(kMsgReply, {kFirstId, 1, 0}, "answer")}));
    ASSERT_TRUE(server.feed(body(kMsgReplyResult, {kFirstId, 1, 6})));
    ASSERT_TRUE(arbiter().WaitFor(reply, 0));
    EXPECT_EQ(reply.state, RequestState::Done);
    EXPECT_EQ(reply.transferred, 6u);
}

TEST_F(PlayedConnection, ReplyToAnUnknownRequestFailsNoCall) {
    Request received;
    initRequest(received, nullptr, 0, nullptr);
    Request reply;
    initRequest(reply, nullptr, 0, nullptr);
    testing::internal::CaptureStdout();
    // The request in received was never started on this proxy, so there is no call to answer: one
    // line is printed, the reply fails and nothing reaches the peer.
    proxy->ReplyAsync(received, reply);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(Server::kReplyNotOurs) + "\n");
    ASSERT_TRUE(arbiter().WaitFor(reply, 0));
    EXPECT_EQ(reply.state, RequestState::Failed);
    EXPECT_EQ(reply.error, RequestError::NoCall);
    EXPECT_TRUE(server.written().empty());
}

TEST_F(PlayedConnection, CallGetsTheReplyBytes) {
    char question[] = "q?";
    char answer[8] = {};
    Request call;
    Request reply;
    initRequest(call, question, 2, nullptr);
    initRequest(reply, answer, sizeof answer, nullptr);
    proxy->CallAsync(call, reply);
    EXPECT_EQ(server.written(), (std::vector<std::string>{body(kMsgCall, {7, kFirstId, 8, 0, 0}, "q?")}));
    // The peer sends 12 bytes for an 8-byte buffer. The copy stops at 8, so "tail" is dropped. The
    // 2 is the count of question bytes, which goes to call and not to reply.
    ASSERT_TRUE(server.feed(body(kMsgCallResult, {kFirstId, 1, 2}, "answer!!tail")));
    ASSERT_TRUE(arbiter().WaitFor(call, 0));
    EXPECT_EQ(call.state, RequestState::Done);
    EXPECT_EQ(call.transferred, 2u);
    EXPECT_EQ(reply.state, RequestState::Done);
    EXPECT_EQ(std::string(answer, reply.transferred), "answer!!");
}

TEST_F(PlayedConnection, TooLargeFailsBeforeAnythingIsSent) {
    Request send;
    static char big[1];
    // The length goes far beyond the one-byte buffer, so this relies on the length check coming
    // before any read of the data.
    initRequest(send, big, kMaxPayloadLength + 1, nullptr);
    proxy->SendAsync(send);
    ASSERT_TRUE(arbiter().WaitFor(send, 0));
    EXPECT_EQ(send.state, RequestState::Failed);
    EXPECT_EQ(send.error, RequestError::TooLarge);
    EXPECT_TRUE(server.written().empty());
}

TEST_F(PlayedConnection, FramesSplitByteByByteAreDispatchedOnce) {
    // Three frames: the hello gives one acknowledgement, the empty one gives nothing, and type 99
    // ends up in unknown.
    const std::string bytes = framed(body(kMsgHello, {0, 0})) + framed("") + framed(body(99, {1}));
    for (char c : bytes) {
        ASSERT_TRUE(server.onData(reinterpret_cast<const uint8_t*>(&c), 1));
    }
    EXPECT_EQ(server.written().size(), 1u);
    ASSERT_EQ(server.unknown.size(), 1u);
    EXPECT_EQ(server.unknown[0], body(99, {1}));
}

TEST_F(PlayedConnection, PeerLimitsAreEnforced) {
    // A receive capacity or reply capacity beyond the limit, or a frame beyond it, ends the stream.
    EXPECT_FALSE(server.feed(body(kMsgReceive, {0, 1, static_cast<uint32_t>(kMaxPayloadLength) + 1, 0})));
    // 0xFFFFFFFF is the largest word, so a limit check that first added something to it would wrap
    // round and let it pass.
    EXPECT_FALSE(server.feed(body(kMsgCall, {0, 1, 0xFFFFFFFF, 0, 0})));
    uint8_t huge[4];
    writeWord(huge, kMaxFrameLength + 1);
    EXPECT_FALSE(server.onData(huge, 4));
    // Short frames and unknown targets are ignored.
    EXPECT_TRUE(server.feed(body(kMsgSend, {0})));
    EXPECT_TRUE(server.feed(body(kMsgSend, {55, 1, 0}, "x")));
    EXPECT_TRUE(server.written().empty());
}

TEST_F(PlayedConnection, ResetFailsRequestsCutsProxiesAndDropsTheHalfWrittenFrame) {
    std::string payload(3000, 'p');
    Request send;
    initRequest(send, payload.data(), payload.size(), nullptr);
    proxy->SendAsync(send);
    WireMessage* m = server.nextMessage();
    ASSERT_NE(m, nullptr);
    const uint8_t* p = nullptr;
    size_t n = 0;
    ASSERT_TRUE(m->nextChunk(p, n));
    m->consumed(n);  // the header went out, the payload not yet
    server.reset();
    ASSERT_TRUE(arbiter().WaitFor(send, 0));
    EXPECT_EQ(send.state, RequestState::Failed);
    EXPECT_EQ(send.error, RequestError::Closed);
    // A payload chunk sent later without its header would be read by the peer as a new frame, so
    // the half-written message must be gone.
    EXPECT_EQ(server.nextMessage(), nullptr);

    Request again;
    initRequest(again, nullptr, 0, nullptr);
    proxy->SendAsync(again);
    ASSERT_TRUE(arbiter().WaitFor(again, 0));
    EXPECT_EQ(again.error, RequestError::Closed);
}

TEST_F(PlayedConnection, PeerLooksUpLocalNames) {
    Object* target = new software::LinuxSemaphore(0);
    ASSERT_TRUE(localNameServer().registerName("played.target", target, 0));
    ASSERT_TRUE(server.feed(body(kMsgLookup, {kLookupRequestId}, "played.target")));
    ASSERT_TRUE(server.feed(body(kMsgLookup, {kLookupRequestId}, "played.nothing")));
    // The found answer carries an index, here 0 because this is the first object the server hands
    // out; the answer for a missing name has none.
    EXPECT_EQ(server.written(), (std::vector<std::string>{body(kMsgLookupFound, {kLookupRequestId, 0}),
                                                          body(kMsgLookupNotFound, {kLookupRequestId})}));
}

TEST_F(PlayedConnection, LookupTakesOnlyItsOwnAnswer) {
    Object* found = nullptr;
    // The lookup blocks until its answer arrives, so it runs on its own thread while this one
    // plays the peer.
    std::thread asking([&] { found = server.lookup("remote.name"); });
    std::vector<std::string> frames;
    for (int i = 0; i < 2000 && frames.empty(); ++i) {
        frames = server.written();
        if (frames.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(frames, (std::vector<std::string>{body(kMsgLookup, {kLookupRequestId}, "remote.name")}));
    ASSERT_TRUE(server.feed(body(kMsgLookupFound, {1234, 9})));  // another id: ignored
    ASSERT_TRUE(server.feed(body(kMsgLookupFound, {kLookupRequestId, 9})));
    asking.join();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(static_cast<ServerObject*>(found)->index(), 9u);
    releaseObject(found);
}

TEST_F(PlayedConnection, OperationsOfThePeerRunOnLocalObjects) {
    Object* target = new software::LinuxSemaphore(0);
    // The semaphore starts at 0, so the receive below can finish only with the unit that the send
    // brings.
    EXPECT_EQ(server.pushObject(target), 0u);
    ASSERT_TRUE(server.feed(body(kMsgSend, {0, 100, 0})));      // signal the semaphore
    ASSERT_TRUE(server.feed(body(kMsgReceive, {0, 101, 0, 0})));  // and take the unit
    std::vector<std::string> results;
    for (int i = 0; i < 5000 && results.size() < 2; ++i) {
        // The results may come in separate batches, so they are gathered until both are here or
        // about 5 seconds have passed.
        for (auto& f : server.written()) results.push_back(f);
        if (results.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(results, (std::vector<std::string>{body(kMsgSendResult, {100, 1, 0}), body(kMsgReceiveResult, {101, 1})}));
}

TEST_F(PlayedConnection, SynchronousReceiveThatMeetsACallCancelsIt) {
    bool finished = false;
    Request receive;
    std::thread receiving([&] {
        initRequest(receive, nullptr, 0, nullptr);
        finished = proxy->Receive(receive, 20000);
    });
    std::vector<std::string> frames;
    for (int i = 0; i < 5000 && frames.empty(); ++i) {
        frames = server.written();
        if (frames.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(frames.size(), 1u);
    const uint32_t id = word(frames[0], 1);
    ASSERT_TRUE(server.feed(body(kMsgReceiveResult, {id, 2})));
    receiving.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(receive.state, RequestState::Failed);
    EXPECT_EQ(receive.error, RequestError::UnexpectedCall);
    // ReceiveAsync leaves a call to be answered. The blocking Receive gives it up instead: it
    // fails with UnexpectedCall and tells the peer with a cancel that carries the same id.
    EXPECT_EQ(server.written(), (std::vector<std::string>{body(kMsgCancel, {7, id})}));
}

TEST_F(PlayedConnection, ObjectsTravelAsIndexes) {
    Object* local = new software::LinuxSemaphore(0);
    Request send;
    initRequest(send, nullptr, 0, nullptr, RequestFlag::HasObject, local);
    proxy->SendAsync(send);
    // The fourth word is the index that the local object got when it was sent, 0 as the first one.
    EXPECT_EQ(server.written(), (std::vector<std::string>{body(kMsgSend, {7, kFirstId, RequestFlag::HasObject, 0})}));
    proxy->Cancel(send);

    char buffer[8] = {};
    Request receive;
    initRequest(receive, buffer, sizeof buffer, nullptr, RequestFlag::AcceptsObject, nullptr);
    proxy->ReceiveAsync(receive);
    server.written();
    // Id 43 belongs to the second request. Status 3 ends it as Done with an object, whose index 9
    // follows as an extra word.
    ASSERT_TRUE(server.feed(body(kMsgReceiveResult, {kFirstId + 1, 3, 9}, "obj")));
    ASSERT_TRUE(arbiter().WaitFor(receive, 0));
    EXPECT_EQ(receive.state, RequestState::Done);
    ASSERT_NE(receive.object, nullptr);
    EXPECT_EQ(static_cast<ServerObject*>(receive.object)->index(), 9u);
    EXPECT_EQ(std::string(buffer, receive.transferred), "obj");
    // The received object is a proxy that now belongs to the receiver, so it has to be released
    // here.
    releaseObject(receive.object);
    releaseObject(local);
}

TEST_F(PlayedConnection, PeerCancelsARunningReceive) {
    Object* target = new software::LinuxSemaphore(0);
    server.pushObject(target);
    // With the count at 0 this receive has to wait, so there is something for the cancel to stop.
    ASSERT_TRUE(server.feed(body(kMsgReceive, {0, 100, 0, 0})));
    ASSERT_TRUE(server.feed(body(kMsgCancel, {0, 100})));
    ASSERT_TRUE(server.feed(body(kMsgSend, {0, 101, 0})));
    ASSERT_TRUE(server.feed(body(kMsgReceive, {0, 102, 0, 0})));
    std::vector<std::string> results;
    for (int i = 0; i < 5000 && results.size() < 2; ++i) {
        for (auto& f : server.written()) results.push_back(f);
        if (results.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The cancelled receive took nothing: the unit went to the later one.
    EXPECT_EQ(results, (std::vector<std::string>{body(kMsgSendResult, {101, 1, 0}), body(kMsgReceiveResult, {102, 1})}));
}

}  // namespace
