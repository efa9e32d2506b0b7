// Coalesces small outgoing frames into one socket write and passes large chunks through uncopied.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel {
namespace common {
namespace ipc {
namespace impl {
class MessageSource;
class WireMessage;
}  // namespace impl

namespace posix {

class TransmitBuffer {
public:
    static constexpr size_t kAreaSize = 1024;

    explicit TransmitBuffer(impl::MessageSource& connection) : m_connection(connection) {}

    /// The next bytes to write; false when nothing is due.
    bool nextChunk(const uint8_t*& data, size_t& length);
    /// n bytes of the last chunk were written.
    void sent(size_t n);
    /// Drops unsent bytes, so that they never open the next stream.
    void clear();

private:
    impl::MessageSource& m_connection;
    impl::WireMessage* m_large = nullptr;
    uint32_t m_used = 0;
    uint32_t m_sent = 0;
    uint8_t m_area[kAreaSize] = {};
};

}  // namespace posix
}  // namespace ipc
}  // namespace common
}  // namespace zel
