// Frame layout of the remote-object protocol: message types, word access and length limits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel {
namespace common {
namespace ipc {
namespace impl {

/// Message types carried in byte 0 of a frame.
enum MessageType : uint8_t {
    kMsgLookup = 1,
    kMsgLookupFound = 2,
    kMsgLookupNotFound = 3,
    kMsgReceive = 4,
    kMsgReceiveResult = 5,
    kMsgSend = 6,
    kMsgSendResult = 7,
    kMsgCall = 8,
    kMsgCallResult = 9,
    kMsgReply = 10,
    kMsgReplyResult = 11,
    kMsgCancel = 12,
    kMsgHello = 13,
    kMsgHelloAck = 14,
};

constexpr uint8_t kFirstMessageType = kMsgLookup;
constexpr uint8_t kLastMessageType = kMsgHelloAck;

/// Request id of every lookup and of its answers.
constexpr uint32_t kLookupRequestId = 12345678;

/// Largest frame (bytes after the length field) a peer may send, and the largest receive or
/// reply capacity it may ask for; anything larger ends the connection.
constexpr uint32_t kMaxFrameLength = 1024 * 1024;

/// Bytes of the length field in front of every frame.
constexpr size_t kLengthFieldSize = 4;
/// Offset of word i (0-based) inside a frame: the type byte comes first.
constexpr size_t wordOffset(unsigned i) { return 1 + 4 * static_cast<size_t>(i); }

/// Smallest frame length at which a message of each type is acted on (index = type).
constexpr uint32_t kMinFrameLength[kLastMessageType + 1] = {
    0,   // unused
    5,   // lookup: id and at least nothing of the name
    9,   // lookup found
    5,   // lookup not found
    17,  // receive
    9,   // receive result
    13,  // send
    13,  // send result
    21,  // call
    13,  // call result
    13,  // reply
    13,  // reply result
    9,   // cancel
    1,   // hello
    1,   // hello acknowledge
};

/// Number of words that follow the type byte, per type.
constexpr unsigned kWordCount[kLastMessageType + 1] = {0, 1, 2, 1, 4, 2, 3, 3, 5, 3, 3, 3, 2, 2, 2};

inline uint32_t readWord(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void writeWord(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

}  // namespace impl
}  // namespace ipc
}  // namespace common
}  // namespace zel
