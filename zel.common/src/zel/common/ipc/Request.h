// The caller-owned record of one IPC operation: its state, flags, error, message bytes and handler words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::common::ipc {

class Object;

/// A timeout argument that sets no limit.
constexpr std::uint32_t kNoTimeout = 0xFFFFFFFFu;

/// Where a request is in its life. Idle, Done and Failed count as finished.
enum class RequestState : std::int32_t {
    Idle = 0,
    SendPending = 1,
    ReceivePending = 2,
    CallPending = 3,
    CallReceived = 4,
    ReplyPending = 5,
    Done = 6,
    Failed = 7,
};

/// Why a request ended Failed.
enum class RequestError : std::uint16_t {
    IoError = 0,
    NoPeer = 1,
    NotSupported = 3,
    Closed = 4,
    NoCall = 5,
    UnexpectedCall = 6,
    NotOwner = 7,
    TooLarge = 8,
};

/// Bits of Request::flags.
namespace RequestFlag {
/// A receive finishes as soon as any bytes arrived, a send as soon as any bytes were written.
constexpr std::uint16_t Partial = 1;
/// The message carries Request::object.
constexpr std::uint16_t HasObject = 2;
/// The receiving request takes an object reference.
constexpr std::uint16_t AcceptsObject = 4;
/// The call expects no answer.
constexpr std::uint16_t NoReply = 8;
}  // namespace RequestFlag

/// The number of implementation words in a request.
constexpr std::size_t kRequestWords = 8;

/// Uses of the implementation words.
namespace RequestWord {
/// Software objects: the arbiter of the thread that started the request.
constexpr unsigned Arbiter = 0;
/// Calls: the peer request.
constexpr unsigned Peer = 1;
/// Calls: the reply request of the caller.
constexpr unsigned Reply = 2;
/// Link word of sender queues (and of the arbiter's watch list).
constexpr unsigned SendLink = 6;
/// Link word of receiver and waiter queues (and of the arbiter's completed queue).
constexpr unsigned ReceiveLink = 7;
}  // namespace RequestWord

/// One operation on an IPC object. The caller owns it; it must stay in place until it is finished
/// and taken out of its arbiter.
struct Request {
    RequestState state = RequestState::Idle;
    std::uint16_t flags = 0;
    /// Valid in state Failed.
    RequestError error = RequestError::IoError;
    /// The bytes to send, or the buffer to receive into; may be null.
    void* data = nullptr;
    /// The number of bytes to send, or the capacity to receive.
    std::size_t size = 0;
    /// Bytes actually moved.
    std::size_t transferred = 0;
    /// The caller's own pointer, never touched by an object.
    void* context = nullptr;
    /// An object reference carried with the message.
    Object* object = nullptr;
    /// Words for the object and the arbiter that handle the request.
    std::uintptr_t words[kRequestWords] = {};
};

/// The pointer kept in implementation word `index`.
template <typename T>
T* wordPointer(const Request& request, unsigned index) noexcept
{
    return reinterpret_cast<T*>(request.words[index]);
}

/// Keeps a pointer in implementation word `index`.
inline void setWordPointer(Request& request, unsigned index, const void* pointer) noexcept
{
    request.words[index] = reinterpret_cast<std::uintptr_t>(pointer);
}

/// State Idle, flags 0, error 0, the given bytes and context, transferred 0, no object.
void initRequest(Request& request, void* data, std::size_t size, void* context);
/// The same with flags and an object.
void initRequest(Request& request, void* data, std::size_t size, void* context, std::uint16_t flags,
                 Object* object);

/// The request is Idle, Done or Failed.
bool isFinished(const Request& request) noexcept;

/// State Failed with the error, transferred 0.
void failRequest(Request& request, RequestError error) noexcept;

/// State Done with transferred 0 (the finish of requests that move no bytes).
void finishEmpty(Request& request) noexcept;

/// Hands a message from a sending request to a receiving one: the carried object (when the receiver
/// accepts objects) and min(from.size, to.size) bytes; both get the byte count as transferred.
void transferTo(Request& from, Request& to);

}  // namespace zel::common::ipc
