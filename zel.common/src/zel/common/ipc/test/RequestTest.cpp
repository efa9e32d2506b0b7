// Tests of request records, reference counts, the request queue, the one-way bases and the call functions.
#include <gtest/gtest.h>

#include "zel/common/ipc/ObjectCalls.h"
#include "zel/common/ipc/OneWayObject.h"
#include "zel/common/ipc/Request.h"
#include "zel/common/ipc/RequestQueue.h"
#include "zel/common/ipc/posix/SelectArbiter.h"

namespace zel::common::ipc {
namespace {

/// Counts its destructions.
class CountedObject : public ReceiveOnlyObject {
public:
    // The counter is optional, so tests that just need some object can create one without it.
    explicit CountedObject(int* destroyed = nullptr) : m_destroyed(destroyed) {}
    ~CountedObject() override
    {
        if (m_destroyed != nullptr) {
            ++*m_destroyed;
        }
    }
    // False stands for a timeout; the test of receiveBuffer relies on this result.
    bool Receive(Request&, std::uint32_t) override { return false; }
    void ReceiveAsync(Request&) override {}
    bool Reply(Request&, Request&, std::uint32_t) override { return false; }
    void ReplyAsync(Request&, Request&) override {}
    void Cancel(Request&) override {}

private:
    int* m_destroyed;
};

/// Only sends: every receive-side operation is refused.
class SendOnly : public SendOnlyObject {
public:
    // The sending side is stubbed here, while the receiving side comes from the base class, whose
    // refusals are what the test looks at.
    bool Send(Request&, std::uint32_t) override { return false; }
    void SendAsync(Request&) override {}
    bool Call(Request&, Request&, std::uint32_t) override { return false; }
    void CallAsync(Request&, Request&) override {}
    void Cancel(Request&) override {}
};

TEST(ObjectReferences, LastReleaseDeletes)
{
    // Both functions accept null: the release does nothing and the retain hands null back.
    releaseObject(nullptr);
    EXPECT_EQ(retainObject(nullptr), nullptr);
    int destroyed = 0;
    // A new object starts with one reference, which belongs to its creator. The retain makes it 2,
    // so the first release leaves the object alive and the second one deletes it.
    Object* object = new CountedObject(&destroyed);
    EXPECT_EQ(retainObject(object), object);
    EXPECT_EQ(object->referenceCount(), 2);
    releaseObject(object);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->referenceCount(), 1);
    releaseObject(object);
    EXPECT_EQ(destroyed, 1);
}

TEST(RequestRecord, InitAndFinishStates)
{
    Request request;
    char byte = 0;
    int context = 0;
    CountedObject carried;
    initRequest(request, &byte, 1, &context, RequestFlag::HasObject, &carried);
    EXPECT_EQ(request.state, RequestState::Idle);
    EXPECT_EQ(request.flags, RequestFlag::HasObject);
    EXPECT_EQ(request.object, &carried);
    EXPECT_EQ(request.context, &context);
    // Idle counts as finished: a request that was not issued is not waiting for anything.
    EXPECT_TRUE(isFinished(request));
    // A received call still needs its reply, so this state is not finished although the data has
    // arrived.
    request.state = RequestState::CallReceived;
    EXPECT_FALSE(isFinished(request));
    // The count is set to a nonzero value first, to show that failing a request clears it.
    request.transferred = 5;
    failRequest(request, RequestError::Closed);
    EXPECT_EQ(request.state, RequestState::Failed);
    EXPECT_EQ(request.error, RequestError::Closed);
    EXPECT_EQ(request.transferred, 0u);
    EXPECT_TRUE(isFinished(request));
}

TEST(TransferTo, CopiesWhatFitsIntoBothCounts)
{
    char message[10] = "abcdefghi";
    char small[4] = {};
    Request from;
    Request to;
    initRequest(from, message, sizeof message, nullptr);
    initRequest(to, small, sizeof small, nullptr);
    // The sender offers 10 bytes, NUL included, and the receiver has room for 4. Both counts
    // become 4, so the sender can tell that its message was cut.
    transferTo(from, to);
    // The length is given because the four bytes have no terminating NUL.
    EXPECT_EQ(std::string(small, 4), "abcd");
    EXPECT_EQ(from.transferred, 4u);
    EXPECT_EQ(to.transferred, 4u);

    initRequest(to, nullptr, 0, nullptr);
    // A stale count is planted in the sender: a transfer of nothing must set both counts to 0 and
    // must cope with a null buffer of size 0.
    from.transferred = 9;
    transferTo(from, to);
    EXPECT_EQ(from.transferred, 0u);
    EXPECT_EQ(to.transferred, 0u);
}

TEST(TransferTo, CarriesObjectOnlyToAcceptingReceivers)
{
    CountedObject carried;
    Request from;
    initRequest(from, nullptr, 0, nullptr, RequestFlag::HasObject, &carried);
    Request accepting;
    initRequest(accepting, nullptr, 0, nullptr, RequestFlag::AcceptsObject, nullptr);
    // The receiver has announced that it takes objects, so it gets the pointer, the HasObject flag
    // and a reference of its own. The count of 2 is that reference plus the one the local object
    // started with.
    transferTo(from, accepting);
    EXPECT_EQ(accepting.object, &carried);
    EXPECT_NE(accepting.flags & RequestFlag::HasObject, 0);
    EXPECT_EQ(carried.referenceCount(), 2);

    Request refusing;
    // This receiver starts with a pointer and the HasObject flag but without AcceptsObject. The
    // transfer must clear both, or the receiver would seem to have been given an object.
    initRequest(refusing, nullptr, 0, nullptr, RequestFlag::HasObject, &carried);
    transferTo(from, refusing);
    EXPECT_EQ(refusing.object, nullptr);
    EXPECT_EQ(refusing.flags & RequestFlag::HasObject, 0);
    EXPECT_EQ(from.object, nullptr);
    EXPECT_EQ(carried.referenceCount(), 2);
}

TEST(RequestQueueTest, FifoRemoveAndMatch)
{
    Request a, b, c;
    // The queue links the requests through one of their own words, chosen here, so a request can
    // be in one queue per link word and must outlive its stay there.
    RequestQueue queue(RequestWord::ReceiveLink);
    EXPECT_EQ(queue.pop(), nullptr);
    queue.append(a);
    queue.append(b);
    queue.append(c);
    EXPECT_TRUE(queue.remove(c));  // the tail
    // Removing a request that is not queued is harmless and reports false.
    EXPECT_FALSE(queue.remove(c));
    c.words[0] = 42;
    queue.append(c);  // appending after removing the tail mends it
    // The search compares word 0 of the queued requests with 42. It finds the last one behind two
    // others and unlinks it without disturbing their order.
    EXPECT_EQ(queue.removeMatching(0, 42), &c);
    EXPECT_EQ(queue.removeMatching(0, 42), nullptr);
    EXPECT_EQ(queue.pop(), &a);
    EXPECT_EQ(queue.pop(), &b);
    EXPECT_TRUE(queue.empty());
    queue.append(a);
    // Looking at the front leaves the request queued, as the pop at the end still finds it.
    EXPECT_EQ(queue.front(), &a);

    // A request can be in a second queue over another link word at the same time.
    RequestQueue other(RequestWord::SendLink);
    other.append(a);
    EXPECT_EQ(other.pop(), &a);
    EXPECT_EQ(queue.pop(), &a);
}

TEST(OneWayObjects, RefusedOperationsFailAndPostWhereAsynchronous)
{
    posix::SelectArbiter& arbiter = *currentArbiter();
    SendOnly sendOnly;
    CountedObject receiveOnly;
    Request request;
    Request reply;

    // The refusal finishes the request at once, so even a call without a timeout returns; true
    // means finished, not received.
    EXPECT_TRUE(sendOnly.Receive(request, kNoTimeout));
    EXPECT_EQ(request.error, RequestError::NotSupported);
    sendOnly.ReceiveAsync(request);
    // An asynchronous refusal is posted to the arbiter like a normal completion. It is taken out
    // here so that the record can be used again.
    EXPECT_TRUE(arbiter.TakeCompleted(request));
    EXPECT_TRUE(sendOnly.Reply(request, reply, 0));
    EXPECT_EQ(request.state, RequestState::Failed);
    EXPECT_EQ(reply.state, RequestState::Failed);
    // The state is reset so that the next check sees the failure from ReplyAsync and not the one
    // left by Reply.
    reply.state = RequestState::Idle;
    sendOnly.ReplyAsync(request, reply);
    EXPECT_EQ(reply.state, RequestState::Failed);
    EXPECT_TRUE(arbiter.TakeCompleted(reply));

    receiveOnly.CallAsync(request, reply);
    EXPECT_EQ(request.error, RequestError::NotSupported);
    EXPECT_EQ(reply.error, RequestError::NotSupported);
    EXPECT_TRUE(arbiter.TakeCompleted(request));
    // A refused call fails both records but posts the request alone, so a caller waits for the
    // request and reads the reply afterwards.
    EXPECT_FALSE(arbiter.TakeCompleted(reply));
    receiveOnly.SendAsync(request);
    EXPECT_TRUE(arbiter.TakeCompleted(request));
}

TEST(CallFunctions, SendBufferOnObjectWithoutSendGivesNotSupported)
{
    CountedObject receiveOnly;
    const char data[3] = {1, 2, 3};
    // The count starts at 99 to show that a refused transfer writes 0 to it and does not leave it
    // untouched.
    std::size_t transferred = 99;
    // The refusal comes back as the numeric value of the request error, in the same result that
    // otherwise holds codes such as a timeout.
    EXPECT_EQ(sendBuffer(&receiveOnly, data, sizeof data, &transferred, kNoTimeout),
              static_cast<std::uint32_t>(RequestError::NotSupported));
    EXPECT_EQ(transferred, 0u);
    transferred = 99;
    // The stub returns false from its receive, and this function turns that into the timeout
    // result.
    EXPECT_EQ(receiveBuffer(&receiveOnly, nullptr, 0, &transferred, 0), kTransferTimedOut);
    EXPECT_EQ(transferred, 0u);
}

}  // namespace
}  // namespace zel::common::ipc
