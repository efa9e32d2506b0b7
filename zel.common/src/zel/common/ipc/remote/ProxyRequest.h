// The record of one operation that a peer asked to run on a local object, from its message to its result.
#pragma once

#include <cstdint>
#include <memory>

#include "zel/common/ipc/Request.h"
#include "zel/common/system/Atomic.h"

namespace zel::common::ipc {
class Object;
}

namespace zel::common::ipc::impl {

class Server;
class ProxyRequest;

/// Links of a record in one of the intrusive record lists.
struct ProxyLinks {
    ProxyRequest* next = nullptr;
    ProxyRequest** prevLink = nullptr;
};

class ProxyRequest {
public:
    /// What the record runs on its target.
    enum Kind : int32_t {
        kReceive = 1,
        kSend = 2,
        kReply = 3,
        kCall = 4,
        kCancel = 5,
        kShutdown = 6,
    };
    /// Result kind of a receive that met a call (the other result kinds are the kinds 1 to 4).
    static constexpr int32_t kReceiveMetCall = 7;

    ProxyRequest();
    ProxyRequest(const ProxyRequest&) = delete;
    ProxyRequest& operator=(const ProxyRequest&) = delete;

    void retain();
    /// Drops one reference; the last one deletes the record.
    void release();

    /// The operation, the reply of a call or of a reply, and the copy of a receive on the target.
    Request main;
    Request answer;
    Request working;
    /// The request that runs on the target (needed to cancel it).
    Request* current = nullptr;
    /// Not owned: it belongs to the connection's object table (for a shutdown: the semaphore).
    Object* target = nullptr;
    uint32_t remoteId = 0;
    std::unique_ptr<uint8_t[]> buffer;
    int32_t kind = 0;
    int32_t resultKind = 0;
    /// The proxy made for an object that came with the message.
    Object* carried = nullptr;
    Server* connection = nullptr;
    ProxyLinks queueLinks;
    ProxyLinks heldLinks;

private:
    ~ProxyRequest() = default;

    system::AtomicCounter m_refs{1};
};

/// An intrusive FIFO of records through one of their link pairs.
class ProxyList {
public:
    explicit ProxyList(ProxyLinks ProxyRequest::*links) : m_links(links) {}

    bool empty() const { return m_head == nullptr; }
    ProxyRequest* head() const { return m_head; }
    void append(ProxyRequest* record);
    ProxyRequest* pop();
    /// Takes the record out when it is in the list.
    void unlink(ProxyRequest* record);
    /// The last record with the remote id, or null.
    ProxyRequest* findLast(uint32_t remoteId) const;

private:
    ProxyLinks ProxyRequest::*m_links;
    ProxyRequest* m_head = nullptr;
    ProxyRequest** m_tail = &m_head;
};

}  // namespace zel::common::ipc::impl
