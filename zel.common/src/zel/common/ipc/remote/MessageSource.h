// The side of a connection that hands its outgoing frames to a transport, one at a time.
#pragma once

namespace zel {
namespace common {
namespace ipc {
namespace impl {

class WireMessage;

class MessageSource {
public:
    virtual ~MessageSource() = default;
    /// The frame to write next (the same one until it is complete), or null.
    virtual WireMessage* nextMessage() = 0;
};

}  // namespace impl
}  // namespace ipc
}  // namespace common
}  // namespace zel
