// The software connection: hand-over of sends and calls to receives under the channel lock.
#include "zel/common/ipc/software/SoftwareConnection.h"

#include <mutex>

#include "zel/common/ipc/CommonWait.h"
#include "zel/common/ipc/RequestQueue.h"
#include "zel/common/ipc/posix/SelectArbiter.h"
#include "zel/common/ipc/software/PlainMutex.h"
#include "zel/common/system/Atomic.h"

namespace zel::common::ipc::software {

/// The state both ends share; freed by the last of its references (one per end, one while created).
struct ConnectionChannel {
    // Guards the queues and open flags, and also the peer links and states of requests that either
    // end can reach.
    PlainMutex lock;
    /// Pending sends and calls, in arrival order.
    RequestQueue senders{RequestWord::SendLink};
    /// Pending receives.
    RequestQueue receivers{RequestWord::ReceiveLink};
    // A request is queued only while the opposite end is open; otherwise nobody would be left to
    // serve it or fail it.
    bool writerOpen = false;
    bool readerOpen = false;
    // The count runs 1 at creation, 2 with the writer, 3 with the reader, and back to 2 when the
    // creating function lets go.
    system::AtomicCounter references{1};
};

namespace {

using Guard = std::lock_guard<PlainMutex>;

void retainChannel(ConnectionChannel& channel)
{
    system::atomicAdd(channel.references, 1);
}

void releaseChannel(ConnectionChannel& channel)
{
    // atomicAdd gives the value before the change, so 1 means this was the last reference.
    if (system::atomicAdd(channel.references, -1) == 1) {
        delete &channel;
    }
}

// On a call this is the receive that holds it, on that receive it is the call; null once either
// side has cut the link.
Request* peerOf(const Request& request) noexcept
{
    return wordPointer<Request>(request, RequestWord::Peer);
}

Request* replyOf(const Request& request) noexcept
{
    return wordPointer<Request>(request, RequestWord::Reply);
}

void link(Request& call, Request& received) noexcept
{
    setWordPointer(call, RequestWord::Peer, &received);
    setWordPointer(received, RequestWord::Peer, &call);
}

/// Cuts the peer link of `request` on both sides.
void unlink(Request& request) noexcept
{
    if (Request* peer = peerOf(request)) {
        setWordPointer(*peer, RequestWord::Peer, nullptr);
    }
    setWordPointer(request, RequestWord::Peer, nullptr);
}

/// Fails a pending call's request (and its reply) and posts the request to the caller.
void failCall(Request& call, RequestError error)
{
    // Cutting the link first means that a receive still holding this call later finds no peer, and
    // does not touch a request its caller has got back. Only the call is posted; its reply just
    // takes the error. Needs the channel lock.
    unlink(call);
    if (Request* reply = replyOf(call)) {
        failRequest(*reply, error);
    }
    failRemote(call, error);
}

/// Fails every queued request with Closed: an end is gone (under the channel lock).
void closeQueues(ConnectionChannel& channel)
{
    while (Request* sender = channel.senders.pop()) {
        if (sender->state == RequestState::CallPending) {
            failCall(*sender, RequestError::Closed);
        } else {
            failRemote(*sender, RequestError::Closed);
        }
    }
    while (Request* receiver = channel.receivers.pop()) {
        failRemote(*receiver, RequestError::Closed);
    }
}

/// A call's request whose receive got it: the two are linked and the request stays CallPending.
void deliverCall(Request& call, Request& received)
{
    // The caller is not completed here: it stays pending until ReplyAsync answers it or something
    // fails it.
    transferTo(call, received);
    received.state = RequestState::CallReceived;
    link(call, received);
}

/// An end comes: its open flag is set and it holds a channel reference.
void openEnd(ConnectionChannel& channel, bool ConnectionChannel::*open)
{
    Guard guard(channel.lock);
    channel.*open = true;
    retainChannel(channel);
}

/// An end goes: every queued request fails with Closed, and its reference is dropped.
void closeEnd(ConnectionChannel& channel, bool ConnectionChannel::*open)
{
    {
        // The lock must be free again before releaseChannel, which may delete the channel together
        // with its mutex.
        Guard guard(channel.lock);
        channel.*open = false;
        closeQueues(channel);
    }
    releaseChannel(channel);
}

/// A receive that holds a call will not answer it: a caller that is still linked fails with `error`.
void refuseHeldCall(Request& received, RequestError error)
{
    // No peer means the caller has already given up, by timeout or Cancel, and nobody is left to
    // tell.
    if (Request* caller = peerOf(received)) {
        failCall(*caller, error);
    }
}

}  // namespace

// ---- writer ----

SoftwareConnectionWriter::SoftwareConnectionWriter(ConnectionChannel& channel) : m_channel(channel)
{
    openEnd(m_channel, &ConnectionChannel::writerOpen);
}

SoftwareConnectionWriter::~SoftwareConnectionWriter()
{
    closeEnd(m_channel, &ConnectionChannel::writerOpen);
}

void SoftwareConnectionWriter::SendAsync(Request& request)
{
    Arbiter& caller = *currentArbiter();
    // State and owner are set before the request can enter the queue, as the other end may finish
    // it from another thread from then on.
    request.state = RequestState::SendPending;
    setOwner(request, caller);
    Guard guard(m_channel.lock);
    // A waiting receive gets the data directly. Its completion goes to the arbiter that owns it,
    // possibly another thread's, while the sender's own goes to the calling one.
    if (Request* receive = m_channel.receivers.pop()) {
        transferTo(request, *receive);
        receive->state = RequestState::Done;
        request.state = RequestState::Done;
        ownerOf(*receive).CompleteRemote(*receive);
        caller.CompleteLocal(request);
    } else if (m_channel.readerOpen) {
        m_channel.senders.append(request);
    } else {
        failRequest(request, RequestError::Closed);
        caller.CompleteLocal(request);
    }
}

bool SoftwareConnectionWriter::Send(Request& request, std::uint32_t timeoutMs)
{
    // When the wait ends without a hand-over, the step passed to commonWait takes the request off
    // the queue, so that no later receive reaches into it.
    SendAsync(request);
    return commonWait<Guard>(*currentArbiter(), request, timeoutMs, m_channel.lock,
                             [&] { m_channel.senders.remove(request); });
}

void SoftwareConnectionWriter::CallAsync(Request& request, Request& reply)
{
    Arbiter& caller = *currentArbiter();
    request.state = RequestState::CallPending;
    reply.state = RequestState::ReceivePending;
    setOwner(request, caller);
    setOwner(reply, caller);
    // A request used before may still hold an old peer, which unlink would follow; the reply is
    // stored so that the answering side can find it through the call.
    setWordPointer(request, RequestWord::Peer, nullptr);
    setWordPointer(request, RequestWord::Reply, &reply);
    Guard guard(m_channel.lock);
    if (Request* receive = m_channel.receivers.pop()) {
        // Only the receive completes now. The caller's completion is posted when the reply comes.
        deliverCall(request, *receive);
        ownerOf(*receive).CompleteRemote(*receive);
    } else if (m_channel.readerOpen) {
        m_channel.senders.append(request);
    } else {
        failRequest(request, RequestError::Closed);
        failRequest(reply, RequestError::Closed);
        caller.CompleteLocal(request);
    }
}

bool SoftwareConnectionWriter::Call(Request& request, Request& reply, std::uint32_t timeoutMs)
{
    CallAsync(request, reply);
    // The call may still be queued or may already be held by a receive. In the second case cutting
    // the link makes a late ReplyAsync fail with NoPeer, and it does not write into a reply buffer
    // the caller has taken back.
    return commonWait<Guard>(*currentArbiter(), request, timeoutMs, m_channel.lock, [&] {
        m_channel.senders.remove(request);
        if (request.state == RequestState::CallPending) {
            unlink(request);
            reply.state = RequestState::Idle;
        }
    });
}

void SoftwareConnectionWriter::Cancel(Request& request)
{
    {
        Guard guard(m_channel.lock);
        m_channel.senders.remove(request);
        if (request.state == RequestState::CallPending) {
            unlink(request);
            if (Request* reply = replyOf(request)) {
                reply->state = RequestState::Idle;
            }
        }
    }
    // Runs after the lock is released; by then the request is off the queue and unlinked, so the
    // reader can no longer complete it.
    currentArbiter()->Withdraw(request);
}

// ---- reader ----

SoftwareConnectionReader::SoftwareConnectionReader(ConnectionChannel& channel) : m_channel(channel)
{
    openEnd(m_channel, &ConnectionChannel::readerOpen);
}

SoftwareConnectionReader::~SoftwareConnectionReader()
{
    closeEnd(m_channel, &ConnectionChannel::readerOpen);
}

void SoftwareConnectionReader::ReceiveAsync(Request& request)
{
    Arbiter& receiver = *currentArbiter();
    request.state = RequestState::ReceivePending;
    setOwner(request, receiver);
    Guard guard(m_channel.lock);
    // Takes the oldest waiting send or call, which keeps arrival order across both kinds.
    if (Request* sender = m_channel.senders.pop()) {
        if (sender->state == RequestState::CallPending) {
            deliverCall(*sender, request);
        } else {
            transferTo(*sender, request);
            sender->state = RequestState::Done;
            request.state = RequestState::Done;
            // A plain send is finished by the hand-over, unlike a call, whose sender goes on
            // waiting for its answer.
            ownerOf(*sender).CompleteRemote(*sender);
        }
        receiver.CompleteLocal(request);
    } else if (m_channel.writerOpen) {
        m_channel.receivers.append(request);
    } else {
        failRequest(request, RequestError::Closed);
        receiver.CompleteLocal(request);
    }
}

bool SoftwareConnectionReader::Receive(Request& request, std::uint32_t timeoutMs)
{
    ReceiveAsync(request);
    if (!commonWait<Guard>(*currentArbiter(), request, timeoutMs, m_channel.lock,
                           [&] { m_channel.receivers.remove(request); })) {
        return false;
    }
    if (request.state == RequestState::CallReceived) {
        // A synchronous receive cannot answer: the caller is told, the receive fails.
        Guard guard(m_channel.lock);
        // The lock is needed because the caller may be cancelling or timing out at this moment,
        // which changes the same link.
        refuseHeldCall(request, RequestError::NoCall);
        failRequest(request, RequestError::UnexpectedCall);
    }
    // True says that the wait ended, not that data came: after an unexpected call the request
    // itself is in the failed state.
    return true;
}

void SoftwareConnectionReader::ReplyAsync(Request& received, Request& reply)
{
    Arbiter& replier = *currentArbiter();
    setOwner(reply, replier);
    // The first reply sets `received` to Done, so a second one to the same receive ends here with
    // NoCall.
    if (isFinished(received)) {
        failRequest(reply, RequestError::NoCall);
        replier.CompleteLocal(reply);
        return;
    }
    Guard guard(m_channel.lock);
    // Read under the lock, since the caller can cut the link at any time before it.
    Request* caller = peerOf(received);
    received.state = RequestState::Done;
    if (caller == nullptr) {
        failRequest(reply, RequestError::NoPeer);
        replier.CompleteLocal(reply);
        return;
    }
    unlink(received);
    // A linked caller always has a reply: only CallPending requests are linked, and CallAsync
    // stores the reply before it lets them be seen.
    Request& callerReply = *replyOf(*caller);
    transferTo(reply, callerReply);
    reply.state = RequestState::Done;
    callerReply.state = RequestState::Done;
    caller->state = RequestState::Done;
    replier.CompleteLocal(reply);
    // Posted after every state is set, because the caller may wake at once and use its requests
    // again.
    ownerOf(*caller).CompleteRemote(*caller);
}

bool SoftwareConnectionReader::Reply(Request& received, Request& reply, std::uint32_t)
{
    ReplyAsync(received, reply);
    // Each path of ReplyAsync completes the reply before returning, so there is nothing to wait
    // for and the timeout is unused.
    return currentArbiter()->TakeCompleted(reply);
}

void SoftwareConnectionReader::Cancel(Request& request)
{
    {
        Guard guard(m_channel.lock);
        m_channel.receivers.remove(request);
        // A call already received but not answered is failed with NoPeer; otherwise its caller
        // would wait for a reply that never comes.
        if (request.state == RequestState::CallReceived) {
            refuseHeldCall(request, RequestError::NoPeer);
        }
    }
    currentArbiter()->Withdraw(request);
}

// ---- creation ----

std::pair<SoftwareConnectionWriter*, SoftwareConnectionReader*> createSoftwareConnection()
{
    auto* channel = new ConnectionChannel();
    SoftwareConnectionWriter* writer = nullptr;
    try {
        writer = new SoftwareConnectionWriter(*channel);
        auto* reader = new SoftwareConnectionReader(*channel);
        // Drops the creation reference; from here on the two ends alone keep the channel alive.
        releaseChannel(*channel);
        return {writer, reader};
    } catch (...) {
        releaseObject(writer);
        // Kept until now, the creation reference makes sure the channel outlives a writer released
        // just before; dropping it frees the channel.
        releaseChannel(*channel);
        throw;
    }
}

}  // namespace zel::common::ipc::software
