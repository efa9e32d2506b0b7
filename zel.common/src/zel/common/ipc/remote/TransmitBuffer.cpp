// Coalesces small outgoing frames into one socket write and passes large chunks through uncopied.
#include "zel/common/ipc/remote/TransmitBuffer.h"

#include <algorithm>
#include <cstring>

#include "zel/common/ipc/remote/MessageSource.h"
#include "zel/common/ipc/remote/WireMessage.h"

namespace zel {
namespace common {
namespace ipc {
namespace posix {

// Leftover area bytes go first, since their messages already count them as consumed. Otherwise the
// area is refilled. Report progress through sent before asking for more.
bool TransmitBuffer::nextChunk(const uint8_t*& data, size_t& length) {
    if (m_sent < m_used) {
        data = m_area + m_sent;
        length = m_used - m_sent;
        return true;
    }
    impl::WireMessage* message = m_connection.nextMessage();
    m_used = 0;
    m_sent = 0;
    m_large = nullptr;
    const uint8_t* chunk = nullptr;
    size_t chunkLength = 0;
    if (message == nullptr || !message->nextChunk(chunk, chunkLength)) {
        return false;
    }
    // A large chunk is handed out in place and counted as consumed only in sent, so its memory
    // must stay valid until the write is done.
    if (chunkLength >= kAreaSize) {
        m_large = message;
        data = chunk;
        length = chunkLength;
        return true;
    }
    while (message != nullptr && m_used < kAreaSize) {
        if (!message->nextChunk(chunk, chunkLength)) {
            break;
        }
        // A chunk may be split: with 21 bytes in the area and 2000 to come, 1003 are copied and
        // 997 remain in the message.
        const size_t n = std::min(chunkLength, kAreaSize - m_used);
        std::memcpy(m_area + m_used, chunk, n);
        m_used += static_cast<uint32_t>(n);
        message->consumed(n);
        message = m_connection.nextMessage();
    }
    data = m_area;
    length = m_used;
    return m_used > 0;
}

// m_large tells which kind of chunk went out last. A short write leaves the remainder for the next
// nextChunk.
void TransmitBuffer::sent(size_t n) {
    if (m_large != nullptr) {
        m_large->consumed(n);
        if (m_large->isComplete()) {
            m_large = nullptr;
        }
    } else {
        m_sent = static_cast<uint32_t>(std::min<size_t>(m_used, m_sent + n));
    }
}

void TransmitBuffer::clear() {
    m_large = nullptr;
    m_used = 0;
    m_sent = 0;
}

}  // namespace posix
}  // namespace ipc
}  // namespace common
}  // namespace zel
