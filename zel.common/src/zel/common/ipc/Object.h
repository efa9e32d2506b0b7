// The reference-counted IPC endpoint: send, call, receive and reply in both forms, and cancel.
#pragma once

#include <cstdint>

#include "zel/common/ipc/Request.h"
#include "zel/common/system/Atomic.h"

namespace zel::common::ipc {

/// An endpoint of the IPC toolkit. Every operation works on a caller-owned Request and finishes it
/// exactly once into the arbiter of the thread that started it. A synchronous operation returns true
/// when the request is finished (Done or Failed), false when the time ran out (the request is then
/// Idle). A byte stream whose time runs out after it moved some of the bytes finishes the request
/// Done with them instead. A timeout of kNoTimeout sets no limit, 0 does not wait.
class Object {
public:
    Object() noexcept = default;
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual bool Send(Request& request, std::uint32_t timeoutMs) = 0;
    virtual void SendAsync(Request& request) = 0;
    virtual bool Call(Request& request, Request& reply, std::uint32_t timeoutMs) = 0;
    virtual void CallAsync(Request& request, Request& reply) = 0;
    virtual bool Receive(Request& request, std::uint32_t timeoutMs) = 0;
    virtual void ReceiveAsync(Request& request) = 0;
    virtual bool Reply(Request& received, Request& reply, std::uint32_t timeoutMs) = 0;
    virtual void ReplyAsync(Request& received, Request& reply) = 0;
    /// Withdraws a pending request and leaves it Idle (a byte stream: Done with the bytes it moved).
    virtual void Cancel(Request& request) = 0;

    /// The current number of references.
    std::int32_t referenceCount() const noexcept { return system::atomicGet(m_refCount); }

private:
    friend Object* retainObject(Object* object) noexcept;
    friend void releaseObject(Object* object) noexcept;

    /// The creator holds the first reference.
    system::AtomicCounter m_refCount{1};
};

/// Adds a reference to a non-null object; returns the object.
Object* retainObject(Object* object) noexcept;
/// Drops a reference of a non-null object; the last one deletes it.
void releaseObject(Object* object) noexcept;

}  // namespace zel::common::ipc
