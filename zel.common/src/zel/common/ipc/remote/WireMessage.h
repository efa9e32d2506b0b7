// An outgoing frame (header, optional object index, payload) that a transport writes piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zel {
namespace common {
namespace ipc {
namespace impl {

class WireMessage {
public:
    static constexpr unsigned kMaxWords = 5;

    WireMessage() : WireMessage(0, 0) {}
    WireMessage(uint8_t type, unsigned wordCount);
    WireMessage(const WireMessage&) = delete;
    WireMessage& operator=(const WireMessage&) = delete;

    /// Starts the message over as a new frame of the given type and word count.
    void reset(uint8_t type, unsigned wordCount);

    uint8_t type() const { return m_header[4]; }
    void setWord(unsigned index, uint32_t value);
    uint32_t word(unsigned index) const;

    /// The payload is not copied; it must stay in place until the message is complete.
    void setPayload(const void* data, uint32_t length);
    void setObjectIndex(uint32_t index);
    /// Hands over a buffer that is freed when the message is disposed of.
    void ownBuffer(std::unique_ptr<uint8_t[]> buffer) { m_owned = std::move(buffer); }

    /// The unwritten rest of the first unfinished part; false when the message is complete.
    bool nextChunk(const uint8_t*& data, size_t& length) const;
    void consumed(size_t n);
    bool isComplete() const;
    /// For a transport that writes whole parts: hands out the first unfinished part (header,
    /// extra, payload in turn) all at once and counts it written; false when the message is
    /// complete. On a message nothing was written of yet, each part comes whole and once.
    bool takeNextPart(const uint8_t*& data, size_t& length);
    /// True while no byte of the frame has been written.
    bool nothingWritten() const;

    /// Frees the owned buffer.
    void dispose() { m_owned.reset(); }

    uint32_t lengthField() const;
    size_t frameSize() const { return m_headerLength + m_extraLength + m_payloadLength; }

    WireMessage* next = nullptr;

private:
    void updateLength();

    uint8_t m_header[32] = {};
    uint16_t m_headerLength = 0;
    uint16_t m_headerWritten = 0;
    const uint8_t* m_payload = nullptr;
    uint32_t m_payloadLength = 0;
    uint32_t m_payloadWritten = 0;
    std::unique_ptr<uint8_t[]> m_owned;
    uint8_t m_extra[4] = {};
    uint16_t m_extraLength = 0;
    uint16_t m_extraWritten = 0;
};

}  // namespace impl
}  // namespace ipc
}  // namespace common
}  // namespace zel
