// Tagged-stream form of identifiers.
#include "zel/nav/middleware/interface/types/idtypes/rpcbuffer/RpcBufferSerializer.h"

#include "zel/nav/middleware/interface/types/idtypes/ByteGroups.h"

#include "zel/common/ipc/RpcBuffer.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace rpcbuffer {

// Cuts the identifier's m_size bytes into groups and writes each as one integer, loaded
// little-endian from m_data. A nine-byte domain becomes two 32-bit words and one 8-bit value, and
// the reader has to take them back in that order.
void RpcBufferSerializer::visit() {
    forEachGroup(m_size, [this](std::uint64_t pos, std::uint64_t bytes) {
        const std::uint32_t value = loadLittleEndian(m_data + pos, bytes);
        if (bytes == kWordBytes) {
            m_writer->writeInt32(static_cast<std::int32_t>(value));
        } else if (bytes == kHalfWordBytes) {
            // RpcBufferDeserializer reads this with readInt16 and casts back to unsigned, so the
            // bits survive although the signedness differs.
            m_writer->writeUInt16(static_cast<std::uint16_t>(value));
        } else {
            m_writer->writeUInt8(static_cast<std::uint8_t>(value));
        }
    });
}

std::unique_ptr<GenericIdTypeSerializer> createRpcBufferSerializer(zel::common::ipc::RpcBuffer& writer) {
    return std::make_unique<RpcBufferSerializer>(writer);
}

}}  // namespace idtypes::rpcbuffer
}}}}}  // namespace zel::nav::middleware::interface::types
