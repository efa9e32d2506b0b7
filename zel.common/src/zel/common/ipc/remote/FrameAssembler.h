// Cuts a received byte stream into length-prefixed frames, with a cap on the length a peer may give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel {
namespace common {
namespace ipc {
namespace impl {

class FrameAssembler {
public:
    /// Receives each complete frame (the bytes after the length field).
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void onFrame(const uint8_t* frame, uint32_t length) = 0;
    };

    /// Feeds received bytes; complete frames go to the sink in order. Returns false when the
    /// peer announced a frame longer than kMaxFrameLength (or a negative one); the assembler is
    /// then cleared and the caller must drop the connection.
    bool feed(const uint8_t* data, size_t n, Sink& sink);

    /// Forgets a partly received frame.
    void clear();

    bool idle() const { return m_lengthBytes == 0 && m_buffer.empty(); }

private:
    int32_t m_lengthBytes = 0;
    uint32_t m_frameLength = 0;
    std::vector<uint8_t> m_buffer;
};

}  // namespace impl
}  // namespace ipc
}  // namespace common
}  // namespace zel
