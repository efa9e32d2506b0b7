// An outgoing frame (header, optional object index, payload) that a transport writes piece by piece.
#include "zel/common/ipc/remote/WireMessage.h"

#include <algorithm>
#include <iterator>

#include "zel/common/ipc/remote/WireFormat.h"

namespace zel {
namespace common {
namespace ipc {
namespace impl {

WireMessage::WireMessage(uint8_t type, unsigned wordCount) { reset(type, wordCount); }

// Prepares the message for a new frame, dropping the old payload and progress. The header takes 4
// length bytes, 1 type byte and 4 per word, so 3 words give 17. Counts above kMaxWords are cut to
// it.
void WireMessage::reset(uint8_t type, unsigned wordCount) {
    wordCount = std::min(wordCount, kMaxWords);
    std::fill(std::begin(m_header), std::end(m_header), uint8_t{0});
    m_headerLength = static_cast<uint16_t>(kLengthFieldSize + wordOffset(wordCount));
    m_headerWritten = 0;
    m_header[4] = type;
    m_payload = nullptr;
    m_payloadLength = 0;
    m_payloadWritten = 0;
    m_owned.reset();
    m_extraLength = 0;
    m_extraWritten = 0;
    next = nullptr;
    // Runs last because the length is derived from the sizes set above.
    updateLength();
}

// An index of kMaxWords or more is ignored. One beyond the word count given to reset is stored,
// but lies outside the header bytes that are sent.
void WireMessage::setWord(unsigned index, uint32_t value) {
    if (index < kMaxWords) {
        writeWord(m_header + kLengthFieldSize + wordOffset(index), value);
    }
}

uint32_t WireMessage::word(unsigned index) const {
    return index < kMaxWords ? readWord(m_header + kLengthFieldSize + wordOffset(index)) : 0;
}

// Only the pointer is kept, so the data must outlive the sending. Null data makes an empty payload
// whatever the length.
void WireMessage::setPayload(const void* data, uint32_t length) {
    m_payload = static_cast<const uint8_t*>(data);
    m_payloadLength = data != nullptr ? length : 0;
    m_payloadWritten = 0;
    updateLength();
}

// The index travels as 4 bytes between header and payload. Set it after reset, which removes it,
// and before sending starts, as the length field changes.
void WireMessage::setObjectIndex(uint32_t index) {
    writeWord(m_extra, index);
    m_extraLength = 4;
    m_extraWritten = 0;
    updateLength();
}

// The field does not count its own 4 bytes: a frame of 17 bytes in all announces 13.
void WireMessage::updateLength() {
    writeWord(m_header, static_cast<uint32_t>(frameSize() - kLengthFieldSize));
}

uint32_t WireMessage::lengthField() const { return readWord(m_header); }

// Hands out the unwritten rest of the first unfinished part, in wire order. Nothing advances until
// consumed is called, so a repeated call gives the same bytes.
bool WireMessage::nextChunk(const uint8_t*& data, size_t& length) const {
    if (m_headerWritten < m_headerLength) {
        data = m_header + m_headerWritten;
        length = m_headerLength - m_headerWritten;
    } else if (m_extraWritten < m_extraLength) {
        data = m_extra + m_extraWritten;
        length = m_extraLength - m_extraWritten;
    } else if (m_payloadWritten < m_payloadLength) {
        data = m_payload + m_payloadWritten;
        length = m_payloadLength - m_payloadWritten;
    } else {
        data = nullptr;
        length = 0;
        return false;
    }
    return true;
}

void WireMessage::consumed(size_t n) {
    // Only the part nextChunk handed out advances; a count beyond it is cut to that part.
    if (m_headerWritten < m_headerLength) {
        m_headerWritten = static_cast<uint16_t>(m_headerWritten + std::min<size_t>(n, m_headerLength - m_headerWritten));
    } else if (m_extraWritten < m_extraLength) {
        m_extraWritten = static_cast<uint16_t>(m_extraWritten + std::min<size_t>(n, m_extraLength - m_extraWritten));
    } else if (m_payloadWritten < m_payloadLength) {
        m_payloadWritten += static_cast<uint32_t>(std::min<size_t>(n, m_payloadLength - m_payloadWritten));
    }
}

bool WireMessage::isComplete() const {
    return m_headerWritten >= m_headerLength && m_extraWritten >= m_extraLength &&
           m_payloadWritten >= m_payloadLength;
}

// The part counts as written before the caller has sent it, so the caller must deliver all of it.
bool WireMessage::takeNextPart(const uint8_t*& data, size_t& length) {
    if (!nextChunk(data, length)) {
        return false;
    }
    consumed(length);
    return true;
}

// Bytes count from the call to consumed. A message copied into a transmit area therefore no longer
// passes, even if the socket has not seen it yet.
bool WireMessage::nothingWritten() const {
    return m_headerWritten == 0 && m_extraWritten == 0 && m_payloadWritten == 0;
}

}  // namespace impl
}  // namespace ipc
}  // namespace common
}  // namespace zel
