// Reading identifiers from the tagged stream.
#include "zel/nav/middleware/interface/types/idtypes/rpcbuffer/RpcBufferDeserializer.h"

#include "zel/nav/middleware/interface/types/idtypes/ByteGroups.h"

#include "zel/common/ipc/RpcBuffer.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace rpcbuffer {

// Rebuilds an identifier by pulling one integer from the reader for each group forEachGroup hands
// out and storing it little-endian in m_data at the group's offset. Nothing in the stream names
// the identifier's length, so m_size sets the grouping and has to match the one
// RpcBufferSerializer::visit wrote.
void RpcBufferDeserializer::visit() {
    forEachGroup(m_size, [this](std::uint64_t pos, std::uint64_t bytes) {
        std::uint32_t value = 0;
        if (bytes == kWordBytes) {
            std::int32_t word = 0;
            m_reader->readInt32(word);
            value = static_cast<std::uint32_t>(word);
        } else if (bytes == kHalfWordBytes) {
            std::int16_t halfWord = 0;
            m_reader->readInt16(halfWord);
            // The cast to an unsigned type of the same width drops the sign first: a half word
            // read as -2 becomes 0xFFFE here, where a direct cast to 32 bits would give
            // 0xFFFFFFFE.
            value = static_cast<std::uint16_t>(halfWord);
        } else {
            std::int8_t byte = 0;
            m_reader->readInt8(byte);
            value = static_cast<std::uint8_t>(byte);
        }
        storeLittleEndian(m_data + pos, value, bytes);
    });
}

std::unique_ptr<GenericIdTypeDeserializer> createRpcBufferDeserializer(zel::common::ipc::RpcBuffer& reader) {
    return std::make_unique<RpcBufferDeserializer>(reader);
}

}}  // namespace idtypes::rpcbuffer
}}}}}  // namespace zel::nav::middleware::interface::types
