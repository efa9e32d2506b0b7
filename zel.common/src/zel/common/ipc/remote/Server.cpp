// One remote-object connection: framing, dispatch, client bookkeeping, handshake and reset over a byte stream.
#include "zel/common/ipc/remote/Server.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "zel/common/ipc/Object.h"
#include "zel/common/ipc/ObjectCalls.h"
#include "zel/common/ipc/posix/SelectArbiter.h"
#include "zel/common/ipc/remote/NameRegistry.h"
#include "zel/common/ipc/remote/ProxyThread.h"
#include "zel/common/ipc/remote/RemoteStatus.h"
#include "zel/common/ipc/remote/ServerObject.h"
#include "zel/common/ipc/remote/WireFormat.h"
#include "zel/common/ipc/software/LinuxSemaphore.h"
#include "zel/common/system/MutexGuard.h"

namespace zel::common::ipc::impl {

namespace {

/// Kinds of client requests (the message type that starts them).
constexpr uint32_t kClientReceive = kMsgReceive;
constexpr uint32_t kClientSend = kMsgSend;
constexpr uint32_t kClientCall = kMsgCall;
constexpr uint32_t kClientReply = kMsgReply;

uint32_t frameWord(const uint8_t* frame, unsigned index) { return readWord(frame + wordOffset(index)); }

// Flags travel in a full 32-bit word but a request keeps 16 bits of them, so a word of 0x00010003
// gives flags 0x0003.
uint16_t frameFlags(const uint8_t* frame, unsigned index) {
    return static_cast<uint16_t>(frameWord(frame, index) & 0xFFFF);
}

Request* replyOf(const Request& request) { return wordPointer<Request>(request, ClientWord::ReplyRequest); }

Arbiter* arbiterOf(const Request& request) { return wordPointer<Arbiter>(request, ClientWord::Arbiter); }

// For messages made with new. m_requestMessage and m_hello are members of Server, so they must be
// disposed of in place and not passed here.
void deleteMessage(WireMessage* message) {
    message->dispose();
    delete message;
}

// An object index, when the flags announce one, comes first after the words: the proxy of that
// object, and where the payload starts.
Object* carriedObject(Server* server, const uint8_t* frame, uint32_t length, uint16_t flags, size_t& payloadStart) {
    const size_t wordsEnd = wordOffset(kWordCount[frame[0]]);
    payloadStart = wordsEnd;
    // An index needs four bytes. With three or fewer left the flag is ignored and those bytes
    // count as payload. The subtraction is unsigned, so the frame has to reach the end of its
    // words; onFrame drops frames below kMinFrameLength before it dispatches.
    if ((flags & RequestFlag::HasObject) == 0 || length - wordsEnd <= 3) {
        return nullptr;
    }
    payloadStart = wordsEnd + 4;
    return new ServerObject(server, readWord(frame + wordsEnd));
}

// The payload of a send, reply or call taken into the record with `room` bytes behind it: the
// carried object first (its flag cleared in `flags` when none comes), then the bytes; their count.
size_t takePayload(Server* server, ProxyRequest& record, const uint8_t* frame, uint32_t length, uint16_t& flags,
                   size_t room) {
    size_t start = 0;
    record.carried = carriedObject(server, frame, length, flags, start);
    // The flags go on to initRequest together with record.carried, so a flag without an object has
    // to be cleared here or the two would disagree.
    if (record.carried == nullptr) {
        flags &= static_cast<uint16_t>(~RequestFlag::HasObject);
    }
    const size_t n = length - start;
    // One allocation holds the payload and the room for an answer: 10 payload bytes and a reply
    // capacity of 100 give 110 bytes, with the answer starting at offset 10. The minimum of 1
    // keeps the allocation non-empty when both are zero.
    record.buffer.reset(new uint8_t[std::max<size_t>(n + room, 1)]);
    std::memcpy(record.buffer.get(), frame + start, n);
    return n;
}

// A receive: room for the capacity the peer asks for.
void fillReceive(ProxyRequest& record, const uint8_t* frame) {
    const uint32_t capacity = frameWord(frame, 2);
    record.kind = ProxyRequest::kReceive;
    record.remoteId = frameWord(frame, 1);
    // A capacity of 0 makes no allocation; the receive can still meet a sender but has no room for
    // bytes. dispatchOperation has already held the capacity to kMaxPayloadLength.
    if (capacity > 0) {
        record.buffer.reset(new uint8_t[capacity]);
    }
    initRequest(record.main, record.buffer.get(), capacity, &record, frameFlags(frame, 3), nullptr);
}

// A send or a reply: its payload and the object it carries.
void fillSendOrReply(Server* server, ProxyRequest& record, const uint8_t* frame, uint32_t length) {
    const bool send = frame[0] == kMsgSend;
    uint16_t flags = frameFlags(frame, 2);
    const size_t n = takePayload(server, record, frame, length, flags, 0);
    record.kind = send ? ProxyRequest::kSend : ProxyRequest::kReply;
    // A send names its target in word 0 and its id in word 1. A reply names no target, so the id
    // of the call it answers comes first.
    record.remoteId = frameWord(frame, send ? 1 : 0);
    initRequest(record.main, record.buffer.get(), n, &record, flags, record.carried);
}

// A call: its payload and carried object, with the room for the answer behind them.
void fillCall(Server* server, ProxyRequest& record, const uint8_t* frame, uint32_t length) {
    const uint32_t replyCapacity = frameWord(frame, 2);
    uint16_t flags = frameFlags(frame, 3);
    const size_t n = takePayload(server, record, frame, length, flags, replyCapacity);
    record.kind = ProxyRequest::kCall;
    record.remoteId = frameWord(frame, 1);
    initRequest(record.main, record.buffer.get(), n, &record, flags, record.carried);
    // The answer lies in the same buffer, directly behind the n bytes of the call, and so lives as
    // long as record.buffer does. buildResultMessage relies on this when it hands the whole buffer
    // to the result message.
    initRequest(record.answer, record.buffer.get() + n, replyCapacity, &record, frameFlags(frame, 4), nullptr);
}

// The record of an operation from the peer, by its message type.
void fillOperation(Server* server, ProxyRequest& record, const uint8_t* frame, uint32_t length) {
    switch (frame[0]) {
        case kMsgReceive:
            fillReceive(record, frame);
            break;
        case kMsgSend:
        case kMsgReply:
            fillSendOrReply(server, record, frame, length);
            break;
        case kMsgCall:
            fillCall(server, record, frame, length);
            break;
        default:  // cancel
            record.kind = ProxyRequest::kCancel;
            record.remoteId = frameWord(frame, 1);
            break;
    }
}

}  // namespace

Server::Server() : m_proxyThread(ProxyThread::instance()), m_hello(kMsgHello, 2) {}

Server::~Server() {
    unregisterNameServer(this);
    reset();
    // reset has already emptied m_current, so this catches a message that became current
    // afterwards. The two member messages are not heap objects and must not be deleted.
    if (m_current != nullptr && m_current != &m_requestMessage && m_current != &m_hello) {
        deleteMessage(m_current);
    }
}

// --- name server ---------------------------------------------------------------------------------

Object* Server::lookup(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    const size_t length = std::strlen(name);
    {
        system::MutexGuard guard(m_lock);
        // Tested before m_lookupLock is taken: in single-lookup mode a second caller has to get
        // null at once, not queue behind the lookup that is pending.
        if (m_ended || (m_singleLookup && m_lookupPending) || length > kMaxPayloadLength) {
            return nullptr;
        }
    }
    // There is one result slot and one signal, so lookups run one at a time. The lock is held
    // through the wait, and another caller may therefore spend up to kLookupTimeoutMs here before
    // its own message is even queued.
    system::MutexGuard lookupGuard(m_lookupLock);
    auto* message = new WireMessage(kMsgLookup, kWordCount[kMsgLookup]);
    message->setWord(0, kLookupRequestId);
    // The name is sent without a terminator, as the peer takes its length from the frame. The
    // extra byte just keeps the allocation non-empty for an empty name.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[length + 1]);
    std::memcpy(copy.get(), name, length);
    message->setPayload(copy.get(), static_cast<uint32_t>(length));
    message->ownBuffer(std::move(copy));
    {
        // The pending state must be in place before the message is queued, because the answer can
        // arrive on the transport thread before this thread starts to wait.
        system::MutexGuard guard(m_lock);
        m_lookupResult = nullptr;
        m_lookupPending = true;
        m_pendingLookupNumber = ++m_lookupsSent;
    }
    enqueueMessage(message);
    const bool answered = m_lookupSignal.timedWait(kLookupTimeoutMs);
    system::MutexGuard guard(m_lock);
    // Timed out but no longer pending means that a post slipped in between. It has to be consumed,
    // or the next lookup would wake at once on the old signal and return null.
    if (!answered && !m_lookupPending) {
        m_lookupSignal.tryWait();  // the answer came just after the time-out
    }
    Object* result = m_lookupResult;
    m_lookupResult = nullptr;
    // After a real time-out this makes dispatchLookupAnswer merely count the late answer and
    // create no proxy for it.
    m_lookupPending = false;
    return result;
}

bool Server::registerName(const char*, Object*, uint32_t) { return false; }

// Affects lookups that start later. One that already waits goes on until its answer, its time-out
// or a reset.
void Server::markEnded() {
    system::MutexGuard guard(m_lock);
    m_ended = true;
}

// Set kHelloDue after reset, not before, since dropStreamState puts the state back to
// kEstablished. No transmission is started here; the state takes effect at the next nextMessage
// call.
void Server::setHandshakeState(int32_t state) {
    system::MutexGuard guard(m_lock);
    m_handshake = state;
}

// --- receiving -----------------------------------------------------------------------------------

bool Server::onData(const uint8_t* bytes, size_t n) {
    // One feed can deliver several frames, and dispatchOperation may set m_broken on any of them.
    // Either failure clears the framing, so a partial frame is not joined to bytes that come
    // later.
    m_broken = false;
    const bool framed = m_framing.feed(bytes, n, *this);
    if (!framed || m_broken) {
        m_framing.clear();
        m_broken = false;
        return false;
    }
    return true;
}

void Server::onFrame(const uint8_t* frame, uint32_t length) {
    if (m_broken) {
        return;  // the rest of the input is no longer trusted
    }
    const uint8_t type = frame[0];
    // This range test is also what keeps the index into kHandlers within the table and away from
    // its null entry 0.
    if (type < kFirstMessageType || type > kLastMessageType) {
        unknownMessage(frame, length);
        return;
    }
    // A frame too short for its type is dropped without breaking the stream. The handlers depend
    // on this test, as they read their fixed words with no length check of their own.
    if (length < kMinFrameLength[type]) {
        return;
    }
    using Handler = void (Server::*)(const uint8_t*, uint32_t);
    // The position in the table is the message type, so the order must follow the type numbers.
    // Types that share a handler are told apart there by frame[0].
    static constexpr Handler kHandlers[kLastMessageType + 1] = {
        nullptr,
        &Server::dispatchLookup,
        &Server::dispatchLookupAnswer,
        &Server::dispatchLookupAnswer,
        &Server::dispatchOperation,
        &Server::dispatchResult,
        &Server::dispatchOperation,
        &Server::dispatchResult,
        &Server::dispatchOperation,
        &Server::dispatchResult,
        &Server::dispatchOperation,
        &Server::dispatchResult,
        &Server::dispatchOperation,
        &Server::dispatchHello,
        &Server::dispatchHelloAck,
    };
    (this->*kHandlers[type])(frame, length);
}

void Server::dispatchLookup(const uint8_t* frame, uint32_t length) {
    const uint32_t id = frameWord(frame, 0);
    const size_t nameStart = wordOffset(1);
    const std::string name(reinterpret_cast<const char*>(frame) + nameStart, length - nameStart);
    // Only this process's own names: asking a connection (this one among them) from here would
    // hold this transport thread until that lookup timed out.
    Object* object = lookupLocalName(name.c_str());
    WireMessage* answer = nullptr;
    if (object != nullptr) {
        answer = new WireMessage(kMsgLookupFound, kWordCount[kMsgLookupFound]);
        answer->setWord(0, id);
        // The index from the object table is the name the peer uses from now on: it comes back as
        // word 0 of the operations on this object, where dispatchOperation looks it up.
        answer->setWord(1, pushObject(object));
    } else {
        answer = new WireMessage(kMsgLookupNotFound, kWordCount[kMsgLookupNotFound]);
        answer->setWord(0, id);
    }
    enqueueMessage(answer);
}

void Server::dispatchLookupAnswer(const uint8_t* frame, uint32_t) {
    if (frameWord(frame, 0) != kLookupRequestId) {
        return;
    }
    system::MutexGuard guard(m_lock);
    // Late answers are counted too, which keeps the numbers in step. If lookup 1 gave up and
    // lookup 2 waits, the answer to 1 raises the count to 1, which is not 2, and is dropped; the
    // next raises it to 2 and is accepted.
    ++m_lookupsAnswered;
    if (!m_lookupPending || m_lookupsAnswered != m_pendingLookupNumber) {
        return;  // no lookup waits, or the answer of one that gave up
    }
    m_lookupResult = frame[0] == kMsgLookupFound ? new ServerObject(this, frameWord(frame, 1)) : nullptr;
    m_lookupPending = false;
    m_lookupSignal.post();
}

void Server::dispatchHello(const uint8_t*, uint32_t) {
    auto* ack = new WireMessage(kMsgHelloAck, kWordCount[kMsgHelloAck]);
    enqueueMessage(ack);
}

void Server::dispatchHelloAck(const uint8_t*, uint32_t) {
    bool established = false;
    {
        system::MutexGuard guard(m_lock);
        // An acknowledge counts once, and just while a hello is out; in other states it changes
        // nothing.
        if (m_handshake == kHelloSent) {
            m_handshake = kEstablished;
            established = true;
        }
    }
    // While the handshake ran, nextMessage returned null for everything queued, so the transport
    // has to be asked again. This is done after m_lock is released because nextMessage takes that
    // lock.
    if (established) {
        kickstartTransmitter();
    }
}

void Server::dispatchOperation(const uint8_t* frame, uint32_t length) {
    const uint8_t type = frame[0];
    // Capacities the peer asks for are checked first: a peer that breaks them loses the stream.
    if ((type == kMsgReceive || type == kMsgCall) && frameWord(frame, 2) > kMaxPayloadLength) {
        m_broken = true;
        return;
    }
    Object* target = nullptr;
    // Word 0 of a reply is the id of the call and not a table index, so it must not be looked up
    // here. For the other types an index without an object drops the operation, and the peer gets
    // no result for it.
    if (type != kMsgReply) {
        system::MutexGuard guard(m_lock);
        target = m_objects.at(frameWord(frame, 0));
        if (target == nullptr) {
            return;
        }
    }
    auto* record = new ProxyRequest;
    record->connection = this;
    record->target = target;
    fillOperation(this, *record, frame, length);
    // The record belongs to the proxy thread from here on and must not be touched again on this
    // thread.
    m_proxyThread.queueRequest(record);
}

void Server::dispatchResult(const uint8_t* frame, uint32_t length) {
    const uint8_t type = frame[0];
    const uint32_t id = frameWord(frame, 0);
    const uint32_t status = frameWord(frame, 1);
    system::MutexGuard guard(m_lock);
    // Results are matched by id alone. A request that was cancelled is no longer in the queue, so
    // its late result finds nothing and is dropped.
    Request* request = m_awaiting.removeMatching(ClientWord::Id, id);
    if (request == nullptr) {
        return;
    }
    if (request->state == RequestState::CallReceived) {
        m_awaiting.append(*request);  // finished already; it waits for its reply, not a result
        return;
    }
    const bool ok = applyStatus(*request, status);
    const size_t wordsEnd = wordOffset(kWordCount[type]);
    // Moves the result's object (when announced and accepted) and bytes into a client request.
    auto deliver = [&](Request& to) {
        size_t start = wordsEnd;
        // The index is skipped even when the request does not accept objects, or its four bytes
        // would be delivered as data. With status 3 and 24 bytes behind the words, 4 are the index
        // and 20 the payload; a request of size 16 then gets 16 bytes and transferred = 16.
        if (statusHasObject(status) && length - wordsEnd > 3) {
            start += 4;
            if ((to.flags & RequestFlag::AcceptsObject) != 0) {
                to.object = new ServerObject(this, readWord(frame + wordsEnd));
                to.flags |= RequestFlag::HasObject;
            } else {
                to.object = nullptr;
                to.flags &= static_cast<uint16_t>(~RequestFlag::HasObject);
            }
        } else {
            to.object = nullptr;
            to.flags &= static_cast<uint16_t>(~RequestFlag::HasObject);
        }
        const size_t n = to.data != nullptr ? std::min<size_t>(length - start, to.size) : 0;
        if (n > 0) {
            std::memcpy(to.data, frame + start, n);
        }
        to.transferred = n;
    };
    if (type == kMsgReceiveResult) {
        if (ok) {
            deliver(*request);
        }
    } else {
        if (ok) {
            // For sends, replies and calls, word 2 says how many bytes the other side took. It is
            // held to the request's own size, so a count of 50 for a 20-byte request is recorded
            // as 20.
            request->transferred = std::min<size_t>(frameWord(frame, 2), request->size);
        }
        // A call has two halves: the request keeps the count of bytes taken, and the reply gets
        // the payload and the object. The reply must be finished or failed before the post below,
        // because just the request is posted to the arbiter.
        if (type == kMsgCallResult) {
            Request* reply = replyOf(*request);
            if (reply != nullptr && ok) {
                deliver(*reply);
                reply->state = RequestState::Done;
            } else if (reply != nullptr) {
                failRequest(*reply, request->error);
            }
            request->flags &= static_cast<uint16_t>(~RequestFlag::HasObject);
            request->object = nullptr;
        }
    }
    // queueReply accepts a reply only while the received request is in m_awaiting, so it has to go
    // back into that queue or the reply would fail with NoCall.
    if (request->state == RequestState::CallReceived) {
        m_awaiting.append(*request);  // a reply will refer to it
    }
    postClient(*request);
}

// --- sending -------------------------------------------------------------------------------------

void Server::enqueueMessage(WireMessage* message) {
    {
        system::MutexGuard guard(m_lock);
        // The list owns the message from here and keeps the order of arrival. Direct messages go
        // out when no client request and no result is waiting, as currentMessage tries those
        // first.
        message->next = nullptr;
        if (m_directLast != nullptr) {
            m_directLast->next = message;
        } else {
            m_directFirst = message;
        }
        m_directLast = message;
    }
    kickstartTransmitter();
}

uint32_t Server::pushObject(Object* object) {
    system::MutexGuard guard(m_lock);
    return m_objects.push(object);
}

WireMessage* Server::nextMessage() {
    system::MutexGuard guard(m_lock);
    // Until the handshake is established just the hello goes out. kHelloDue hands it out once and
    // moves on; kHelloSent repeats it while it is partly written, then returns null until
    // dispatchHelloAck restarts the transmitter.
    switch (m_handshake) {
        case kHelloDue:
            m_handshake = kHelloSent;
            m_hello.reset(kMsgHello, kWordCount[kMsgHello]);
            return &m_hello;
        case kHelloSent:
            return m_hello.isComplete() ? nullptr : &m_hello;
        default:
            return currentMessage();
    }
}

WireMessage* Server::currentMessage() {
    // Call with m_lock held. A partly written message is returned again until it is complete,
    // since frames must not mix on the stream. Only then is it closed off and the next one chosen:
    // requests, then results, then direct messages.
    if (m_current != nullptr && !m_current->isComplete()) {
        return m_current;
    }
    if (m_current != nullptr) {
        finishCurrent();
    }
    if (buildRequestMessage() || buildResultMessage()) {
        return m_current;
    }
    while (m_directFirst != nullptr) {
        WireMessage* message = m_directFirst;
        m_directFirst = message->next;
        if (m_directFirst == nullptr) {
            m_directLast = nullptr;
        }
        message->next = nullptr;
        if (!message->isComplete()) {
            m_current = message;
            break;
        }
        deleteMessage(message);
    }
    return m_current;
}

void Server::finishCurrent() {
    WireMessage* message = m_current;
    // Words 1 and 2 are the id and the flags that buildRequestMessage stored for a send, so the
    // two layouts must change together. They are read before the message is disposed of below.
    if (message->type() == kMsgSend && (message->word(2) & RequestFlag::NoReply) != 0) {
        // No send result will come: the request is done once its message is out.
        if (Request* request = m_awaiting.removeMatching(ClientWord::Id, message->word(1))) {
            applyStatus(*request, kStatusDone);
            request->transferred = 0;
            postClient(*request);
        }
    }
    m_currentRequest = nullptr;
    // cancelRemote may be waiting for this message to leave. Clearing the flag before the post
    // gives one post for each announced wait, so no signal is left over for a later cancel.
    if (m_cancelWaiting) {
        m_cancelWaiting = false;
        m_cancelSignal.post();
    }
    m_current = nullptr;
    if (message == &m_requestMessage) {
        message->dispose();
    } else if (message != &m_hello) {
        deleteMessage(message);
    }
}

void Server::putObjectIndex(WireMessage& message, const Request& request) {
    if (carriesObject(request)) {
        // The table gets a reference of its own because the client's request keeps the object it
        // sends. Results differ: there the record's reference moves into the table.
        message.setObjectIndex(m_objects.push(retainObject(request.object)));
    }
}

bool Server::buildRequestMessage() {
    Request* request = m_outgoing.pop();
    if (request == nullptr) {
        return false;
    }
    // Requests and results share this one message object. That works because a new one is built
    // after finishCurrent has closed the previous one.
    WireMessage& m = m_requestMessage;
    const auto index = static_cast<uint32_t>(request->words[ClientWord::Target]);
    const auto id = static_cast<uint32_t>(request->words[ClientWord::Id]);
    const uint32_t kind = static_cast<uint32_t>(request->words[ClientWord::Kind]);
    // Kind 0 stands in as the index for a value beyond the table, so the read of kWordCount stays
    // in range.
    m.reset(static_cast<uint8_t>(kind), kWordCount[kind <= kLastMessageType ? kind : 0]);
    switch (kind) {
        case kClientReceive:
            m.setWord(0, index);
            m.setWord(1, id);
            m.setWord(2, static_cast<uint32_t>(request->size));
            m.setWord(3, request->flags);
            break;
        case kClientSend:
            m.setWord(0, index);
            m.setWord(1, id);
            m.setWord(2, request->flags);
            break;
        case kClientCall: {
            const Request* reply = replyOf(*request);
            m.setWord(0, index);
            m.setWord(1, id);
            m.setWord(2, reply != nullptr ? static_cast<uint32_t>(reply->size) : 0);
            m.setWord(3, request->flags);
            m.setWord(4, reply != nullptr ? reply->flags : 0);
            break;
        }
        default:  // reply: the request is the reply itself
            // queueReply copied this id from the received call; it is how the peer finds the call
            // being answered.
            m.setWord(0, id);
            m.setWord(1, 1);
            m.setWord(2, request->flags);
            break;
    }
    if (kind != kClientReceive) {
        putObjectIndex(m, *request);
        m.setPayload(request->data, static_cast<uint32_t>(request->size));
    }
    // The request joins the waiting queue before its first byte leaves, so a result finds it
    // however soon it comes. m_currentRequest lets cancelRemote see that the request's bytes are
    // still being written.
    m_awaiting.append(*request);
    m_currentRequest = request;
    m_current = &m;
    return true;
}

bool Server::buildResultMessage() {
    // A record that yields no message is released and the loop goes on to the next one, so false
    // means that the result queue is empty.
    while (ProxyRequest* record = m_results.pop()) {
        WireMessage& m = m_requestMessage;
        bool built = true;
        switch (record->resultKind) {
            case ProxyRequest::kReceive:
            case ProxyRequest::kReceiveMetCall: {
                m.reset(kMsgReceiveResult, kWordCount[kMsgReceiveResult]);
                Request& main = record->main;
                const bool withObject = (main.flags & RequestFlag::AcceptsObject) != 0 && main.object != nullptr;
                if (withObject) {
                    m.setObjectIndex(m_objects.push(main.object));  // the table takes the reference
                    main.object = nullptr;
                }
                m.setWord(0, record->remoteId);
                m.setWord(1, statusOf(main, withObject));
                // The payload pointer is taken before the buffer moves. The message then owns the
                // bytes, which must outlive the record released below.
                m.setPayload(record->buffer.get(), static_cast<uint32_t>(main.transferred));
                m.ownBuffer(std::move(record->buffer));
                break;
            }
            case ProxyRequest::kSend:
                // The peer completes such a send in finishCurrent as soon as its message is out,
                // so it expects no result.
                if ((record->main.flags & RequestFlag::NoReply) != 0) {
                    built = false;
                    break;
                }
                m.reset(kMsgSendResult, kWordCount[kMsgSendResult]);
                m.setWord(0, record->remoteId);
                m.setWord(1, statusOf(record->main, false));
                m.setWord(2, static_cast<uint32_t>(record->main.transferred));
                break;
            case ProxyRequest::kReply:
                m.reset(kMsgReplyResult, kWordCount[kMsgReplyResult]);
                m.setWord(0, record->remoteId);
                m.setWord(1, statusOf(record->answer, false));
                m.setWord(2, static_cast<uint32_t>(record->answer.transferred));
                break;
            case ProxyRequest::kCall: {
                m.reset(kMsgCallResult, kWordCount[kMsgCallResult]);
                Request& answer = record->answer;
                const bool withObject =
                    (answer.flags & RequestFlag::AcceptsObject) != 0 && answer.object != nullptr;
                if (withObject) {
                    m.setObjectIndex(m_objects.push(answer.object));
                    answer.object = nullptr;
                }
                m.setWord(0, record->remoteId);
                m.setWord(1, statusOf(record->main, withObject));
                m.setWord(2, static_cast<uint32_t>(record->main.transferred));
                // answer.data points into record->buffer behind the bytes of the call. The payload
                // is just the answer, but the whole buffer has to move for that pointer to stay
                // valid.
                m.setPayload(answer.data, static_cast<uint32_t>(answer.transferred));
                m.ownBuffer(std::move(record->buffer));
                break;
            }
            default:
                std::puts(kUnknownReply);
                built = false;
                break;
        }
        record->release();
        if (built) {
            m_current = &m;
            return true;
        }
    }
    return false;
}

void Server::postClient(Request& request) {
    // The callers hold m_lock here. A request without an arbiter word is finished in its state
    // alone, and no thread is told.
    if (Arbiter* arbiter = arbiterOf(request)) {
        arbiter->CompleteRemote(request);
    }
}

// --- client side of the proxies ------------------------------------------------------------------

bool Server::enqueueClient(ServerObject& proxy, Request& request, uint32_t kind, Request* reply) {
    {
        system::MutexGuard guard(m_lock);
        // Tested under the lock that reset holds while it cuts the proxies off. A request
        // therefore either fails here or is queued before the cut, and dropStreamState then fails
        // it.
        if (proxy.m_connection.load() != this) {
            failRequest(request, RequestError::Closed);
            if (reply != nullptr) {
                failRequest(*reply, RequestError::Closed);
            }
            ipc::currentArbiter()->CompleteLocal(request);
            return false;
        }
        // The id ties a result to its request: the first request gets 42, the next 43. A reply
        // takes no new id but reuses that of its call.
        request.words[ClientWord::Id] = m_nextRequestId++;
        setWordPointer(request, ClientWord::ReplyRequest, reply);
        setWordPointer(request, ClientWord::Arbiter, static_cast<Arbiter*>(ipc::currentArbiter()));
        request.words[ClientWord::Target] = proxy.index();
        request.words[ClientWord::Kind] = kind;
        request.transferred = 0;
        switch (kind) {
            case kClientReceive: request.state = RequestState::ReceivePending; break;
            case kClientSend: request.state = RequestState::SendPending; break;
            // Calls land here, and they need a reply request that is not null; queueCall passes
            // one by reference.
            default:
                request.state = RequestState::CallPending;
                reply->state = RequestState::ReceivePending;
                break;
        }
        m_outgoing.append(request);
    }
    kickstartTransmitter();
    return true;
}

void Server::queueReceive(ServerObject& proxy, Request& request) { enqueueClient(proxy, request, kClientReceive, nullptr); }

void Server::queueSend(ServerObject& proxy, Request& request) { enqueueClient(proxy, request, kClientSend, nullptr); }

void Server::queueCall(ServerObject& proxy, Request& request, Request& reply) {
    enqueueClient(proxy, request, kClientCall, &reply);
}

void Server::queueReply(ServerObject& proxy, Request& received, Request& reply) {
    {
        system::MutexGuard guard(m_lock);
        // Taking the received request out of the queue allows one reply for each call: a second
        // attempt finds nothing and fails with NoCall. On a connection that was cut off the
        // removal is not tried, and the reply fails with Closed.
        if (proxy.m_connection.load() == this && m_awaiting.remove(received)) {
            reply.words[ClientWord::Id] = received.words[ClientWord::Id];
            reply.words[ClientWord::ReplyRequest] = received.words[ClientWord::ReplyRequest];
            // The reply finishes into the thread that sends it.
            setWordPointer(reply, ClientWord::Arbiter, static_cast<Arbiter*>(ipc::currentArbiter()));
            reply.words[ClientWord::Target] = proxy.index();
            reply.words[ClientWord::Kind] = kClientReply;
            reply.transferred = 0;
            reply.state = RequestState::ReplyPending;
            m_outgoing.append(reply);
        } else {
            if (proxy.m_connection.load() == this) {
                std::puts(kReplyNotOurs);
            }
            failRequest(reply, proxy.m_connection.load() == this ? RequestError::NoCall : RequestError::Closed);
            ipc::currentArbiter()->CompleteLocal(reply);
            return;
        }
    }
    kickstartTransmitter();
}

void Server::cancelRemote(ServerObject& proxy, Request& request) {
    system::MutexGuard guard(m_lock);
    // A request sits in m_outgoing until its message is built and in m_awaiting afterwards. Taking
    // it out first means that a result arriving during the cancel no longer matches it.
    const bool ours = m_awaiting.remove(request) || m_outgoing.remove(request);
    if (!ours) {
        guard.unlock();
        if (proxy.m_connection.load() == this) {
            std::puts(kCancelNotOurs);
        }
        ipc::currentArbiter()->Withdraw(request);
        return;
    }
    // Its bytes may be on their way out: wait until that message is complete.
    while (m_currentRequest == &request) {
        m_cancelWaiting = true;
        // finishCurrent and dropStreamState need m_lock to clear m_currentRequest and post, so
        // waiting with the lock held would block for good. The loop tests again after each
        // wake-up.
        guard.unlock();
        m_cancelSignal.wait();
        guard.relock();
    }
    const auto index = static_cast<uint32_t>(request.words[ClientWord::Target]);
    const auto id = static_cast<uint32_t>(request.words[ClientWord::Id]);
    guard.unlock();
    ipc::currentArbiter()->Withdraw(request);
    auto* cancel = new WireMessage(kMsgCancel, kWordCount[kMsgCancel]);
    cancel->setWord(0, index);
    cancel->setWord(1, id);
    enqueueMessage(cancel);
    request.state = RequestState::Idle;
}

void Server::addProxy(ServerObject& proxy) {
    system::MutexGuard guard(m_lock);
    // m_prevLink points at the pointer that leads to this proxy, so removal needs no walk. Adding
    // B before A gives B.m_next = A, A.m_prevLink = &B.m_next and m_proxies = B.
    proxy.m_next = m_proxies;
    proxy.m_prevLink = &m_proxies;
    if (m_proxies != nullptr) {
        m_proxies->m_prevLink = &proxy.m_next;
    }
    m_proxies = &proxy;
}

void Server::removeProxy(ServerObject& proxy) {
    system::MutexGuard guard(m_lock);
    // reset may have unlinked the proxy already. Its m_prevLink is then null and must not be
    // written through.
    if (proxy.m_connection.load() != this || proxy.m_prevLink == nullptr) {
        return;
    }
    *proxy.m_prevLink = proxy.m_next;
    if (proxy.m_next != nullptr) {
        proxy.m_next->m_prevLink = proxy.m_prevLink;
    }
    proxy.m_next = nullptr;
    proxy.m_prevLink = nullptr;
    proxy.m_connection = nullptr;
}

// --- serving side, for the proxy thread ----------------------------------------------------------

void Server::queueResult(ProxyRequest* record) {
    {
        system::MutexGuard guard(m_lock);
        m_results.append(record);
    }
    kickstartTransmitter();
}

void Server::holdRecord(ProxyRequest* record) {
    system::MutexGuard guard(m_lock);
    m_held.append(record);
}

void Server::releaseHeld(ProxyRequest* record) {
    system::MutexGuard guard(m_lock);
    m_held.unlink(record);
}

ProxyRequest* Server::findHeld(uint32_t remoteId) {
    system::MutexGuard guard(m_lock);
    // The record stays in the list; releaseHeld unlinks it, while takeHeld removes and returns one
    // in a single step.
    return m_held.findLast(remoteId);
}

ProxyRequest* Server::takeHeld() {
    system::MutexGuard guard(m_lock);
    return m_held.pop();
}

// --- reset ---------------------------------------------------------------------------------------

void Server::reset() {
    {
        system::MutexGuard guard(m_lock);
        // The proxies are cut off first, so no new client request can enter the queues that are
        // emptied further down. Clearing m_prevLink turns a later removeProxy into a no-op.
        while (ServerObject* proxy = m_proxies) {
            m_proxies = proxy->m_next;
            proxy->m_next = nullptr;
            proxy->m_prevLink = nullptr;
            proxy->m_connection = nullptr;
        }
    }
    // The proxy thread cancels what still runs for the old peer before the table goes.
    Object* done = new software::LinuxSemaphore(0);
    auto* shutdown = new ProxyRequest;
    shutdown->kind = ProxyRequest::kShutdown;
    shutdown->target = done;
    shutdown->connection = this;
    // m_lock is free during the wait because the proxy thread calls methods such as takeHeld and
    // queueResult, which take it. reset must not run on the proxy thread, which would then wait
    // for itself.
    m_proxyThread.queueRequest(shutdown);
    waitObject(done);
    releaseObject(done);

    m_objects.clear();
    system::MutexGuard guard(m_lock);
    dropStreamState();
}

void Server::dropStreamState() {
    // Call with m_lock held and after the proxy thread has finished its shutdown record, so that
    // results it queued on the way are dropped here too.
    while (WireMessage* message = m_directFirst) {
        m_directFirst = message->next;
        deleteMessage(message);
    }
    m_directLast = nullptr;
    m_framing.clear();
    // A half-written message must not open the next stream.
    if (m_current != nullptr) {
        WireMessage* message = m_current;
        m_current = nullptr;
        if (message == &m_requestMessage || message == &m_hello) {
            message->dispose();
        } else {
            deleteMessage(message);
        }
    }
    m_currentRequest = nullptr;
    // The message a cancel waits for will not be completed now, so the waiting thread is released
    // here in place of finishCurrent.
    if (m_cancelWaiting) {
        m_cancelWaiting = false;
        m_cancelSignal.post();
    }
    while (ProxyRequest* record = m_results.pop()) {
        record->release();
    }
    for (RequestQueue* queue : {&m_awaiting, &m_outgoing}) {
        while (Request* request = queue->pop()) {
            if (request->state == RequestState::CallReceived) {
                continue;  // finished already; a reply to it will fail Closed
            }
            failRequest(*request, RequestError::Closed);
            // The reply half of a call is in neither queue, so it has to be failed along with its
            // request. Posting the request covers both.
            if (request->words[ClientWord::Kind] == kClientCall && replyOf(*request) != nullptr) {
                failRequest(*replyOf(*request), RequestError::Closed);
            }
            postClient(*request);
        }
    }
    // Wakes the waiting lookup with a null result, so it need not sit out its time-out.
    if (m_lookupPending) {
        m_lookupResult = nullptr;
        m_lookupPending = false;
        m_lookupSignal.post();
    }
    // Answers of the old stream will not come, so counting starts afresh. With 3 sent and 2
    // answered left over, the next lookup would be number 4 while its answer counted as 3 and was
    // dropped.
    m_lookupsSent = 0;
    m_lookupsAnswered = 0;
    m_handshake = kEstablished;
}

}  // namespace zel::common::ipc::impl
