// Cuts a received byte stream into length-prefixed frames, with a cap on the length a peer may give.
#include "zel/common/ipc/remote/FrameAssembler.h"

#include <algorithm>

#include "zel/common/ipc/remote/WireFormat.h"

namespace zel {
namespace common {
namespace ipc {
namespace impl {

// Turns chunks of any size into whole frames for a sink, each led by a length with its highest
// byte first. Progress lives in the members between feed calls, so a length or a frame may be
// split anywhere. Clearing them makes the next byte the start of a new length.
void FrameAssembler::clear() {
    m_lengthBytes = 0;
    m_frameLength = 0;
    m_buffer.clear();
}

bool FrameAssembler::feed(const uint8_t* data, size_t n, Sink& sink) {
    size_t pos = 0;
    while (pos < n) {
        if (m_lengthBytes < static_cast<int32_t>(kLengthFieldSize)) {
            m_frameLength = (m_frameLength << 8) | data[pos++];
            if (++m_lengthBytes < static_cast<int32_t>(kLengthFieldSize)) {
                continue;
            }
            // Empty frames are skipped without telling the sink.
            if (m_frameLength == 0) {
                clear();
                continue;
            }
            // Checked before any memory is reserved; the rest of the input stays unread.
            if (m_frameLength > kMaxFrameLength) {
                clear();
                return false;
            }
            if (n - pos < m_frameLength) {
                m_buffer.reserve(m_frameLength);
            }
            continue;
        }
        // A frame lying whole in the input is passed on without copying, so its pointer holds only
        // during onFrame.
        if (m_buffer.empty() && n - pos >= m_frameLength) {
            const uint32_t length = m_frameLength;
            m_lengthBytes = 0;
            m_frameLength = 0;
            sink.onFrame(data + pos, length);
            pos += length;
            continue;
        }
        const size_t take = std::min(n - pos, static_cast<size_t>(m_frameLength) - m_buffer.size());
        m_buffer.insert(m_buffer.end(), data + pos, data + pos + take);
        pos += take;
        if (m_buffer.size() == m_frameLength) {
            std::vector<uint8_t> frame;
            // Moved out first, so a sink that calls back into the assembler cannot disturb the
            // bytes it is reading.
            frame.swap(m_buffer);
            m_lengthBytes = 0;
            m_frameLength = 0;
            sink.onFrame(frame.data(), static_cast<uint32_t>(frame.size()));
            if (m_buffer.empty()) {
                frame.clear();
                m_buffer.swap(frame);  // keeps the capacity for the next frame
            }
        }
    }
    return true;
}

}  // namespace impl
}  // namespace ipc
}  // namespace common
}  // namespace zel
