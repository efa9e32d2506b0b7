// One remote-object connection: framing, dispatch, client bookkeeping, handshake and reset over a byte stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zel/common/ipc/Request.h"
#include "zel/common/ipc/RequestQueue.h"
#include "zel/common/ipc/remote/FrameAssembler.h"
#include "zel/common/ipc/remote/MessageSource.h"
#include "zel/common/ipc/remote/NameServer.h"
#include "zel/common/ipc/remote/ObjectTable.h"
#include "zel/common/ipc/remote/ProxyRequest.h"
#include "zel/common/ipc/remote/WireFormat.h"
#include "zel/common/ipc/remote/WireMessage.h"
#include "zel/common/system/Mutex.h"
#include "zel/common/system/Semaphore.h"

namespace zel::common::ipc::impl {

class ProxyThread;
class ServerObject;

/// Client request words of a request on a proxy.
namespace ClientWord {
constexpr unsigned AwaitingLink = 1;
constexpr unsigned Target = 2;
constexpr unsigned Kind = 3;
constexpr unsigned Id = 4;
constexpr unsigned Arbiter = 5;
constexpr unsigned ReplyRequest = 6;
constexpr unsigned OutgoingLink = 7;
}  // namespace ClientWord

/// Largest message or receive capacity a connection sends or accepts; its frame stays within
/// kMaxFrameLength.
constexpr size_t kMaxPayloadLength = kMaxFrameLength - 32;

/// How long a lookup through a connection waits for the peer's answer.
constexpr uint32_t kLookupTimeoutMs = 3000;

class Server : public NameServer, public MessageSource, private FrameAssembler::Sink {
public:
    /// Handshake states.
    enum Handshake : int32_t { kHelloDue = 0, kHelloSent = 1, kEstablished = 2 };

    static constexpr const char* kReplyNotOurs = "ReplyAsync on request which is not ours";
    static constexpr const char* kCancelNotOurs = "Cancel on request which is not ours";
    static constexpr const char* kUnknownReply = "Unknown Reply Request";

    Server();
    ~Server() override;

    /// Asks the peer for the named object; null when it does not know it, when no answer came
    /// within kLookupTimeoutMs, or when the stream has ended for good.
    Object* lookup(const char* name) override;
    bool registerName(const char* name, Object* object, uint32_t flags) override;
    bool isRemote() const override { return true; }

    /// Makes the transport call nextMessage soon.
    virtual void kickstartTransmitter() = 0;
    /// A message of a type outside 1 to 14.
    virtual void unknownMessage(const uint8_t* data, uint32_t length) = 0;

    /// Received bytes. False when the peer broke the protocol (a frame or capacity beyond the
    /// limits); the transport must then drop the stream and reset.
    bool onData(const uint8_t* bytes, size_t n);
    WireMessage* nextMessage() override;
    void enqueueMessage(WireMessage* message);
    uint32_t pushObject(Object* object);

    /// Drops all state of the stream: proxies cut off, held operations cancelled, client requests
    /// failed Closed, queued and half-written messages dropped.
    void reset();

    /// An accepting transport sets kHelloDue when a stream starts.
    void setHandshakeState(int32_t state);
    /// A lookup while another is pending returns null at once.
    void setSingleLookup(bool single) { m_singleLookup = single; }
    /// No stream will come any more: lookups return null at once.
    void markEnded();

    // Client side of the proxies.
    void queueReceive(ServerObject& proxy, Request& request);
    void queueSend(ServerObject& proxy, Request& request);
    void queueCall(ServerObject& proxy, Request& request, Request& reply);
    void queueReply(ServerObject& proxy, Request& received, Request& reply);
    void cancelRemote(ServerObject& proxy, Request& request);
    void addProxy(ServerObject& proxy);
    void removeProxy(ServerObject& proxy);

    // Serving side, for the proxy thread.
    void queueResult(ProxyRequest* record);
    void holdRecord(ProxyRequest* record);
    void releaseHeld(ProxyRequest* record);
    ProxyRequest* findHeld(uint32_t remoteId);
    ProxyRequest* takeHeld();

private:
    void onFrame(const uint8_t* frame, uint32_t length) override;
    void dispatchLookup(const uint8_t* frame, uint32_t length);
    void dispatchLookupAnswer(const uint8_t* frame, uint32_t length);
    void dispatchOperation(const uint8_t* frame, uint32_t length);
    void dispatchResult(const uint8_t* frame, uint32_t length);
    void dispatchHello(const uint8_t* frame, uint32_t length);
    void dispatchHelloAck(const uint8_t* frame, uint32_t length);

    bool enqueueClient(ServerObject& proxy, Request& request, uint32_t kind, Request* reply);
    WireMessage* currentMessage();
    void finishCurrent();
    bool buildRequestMessage();
    bool buildResultMessage();
    void putObjectIndex(WireMessage& message, const Request& request);
    void dropStreamState();
    void postClient(Request& request);

    // Direct list: lookups, lookup answers, cancels, hello acknowledges.
    WireMessage* m_directFirst = nullptr;
    WireMessage* m_directLast = nullptr;
    FrameAssembler m_framing;
    bool m_broken = false;
    system::Mutex m_lock;
    ProxyThread& m_proxyThread;
    ProxyList m_results{&ProxyRequest::queueLinks};
    ProxyList m_held{&ProxyRequest::heldLinks};
    ObjectTable m_objects;
    int32_t m_handshake = kEstablished;
    WireMessage m_hello;
    uint32_t m_nextRequestId = 42;
    RequestQueue m_awaiting{ClientWord::AwaitingLink};
    RequestQueue m_outgoing{ClientWord::OutgoingLink};
    WireMessage m_requestMessage;
    WireMessage* m_current = nullptr;
    system::Mutex m_lookupLock;
    system::Semaphore m_lookupSignal{0};
    Object* m_lookupResult = nullptr;
    bool m_lookupPending = false;
    // Lookup answers come back in the order of the lookups; a late answer of a lookup that gave up
    // must not be taken for the answer of the next one.
    uint32_t m_lookupsSent = 0;
    uint32_t m_lookupsAnswered = 0;
    uint32_t m_pendingLookupNumber = 0;
    bool m_singleLookup = false;
    bool m_ended = false;
    ServerObject* m_proxies = nullptr;
    Request* m_currentRequest = nullptr;
    system::Semaphore m_cancelSignal{0};
    bool m_cancelWaiting = false;
};

}  // namespace zel::common::ipc::impl
