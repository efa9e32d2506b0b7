// Map-id visitors over a RawMemBuffer.
#include "zel/pos/vp/rawmembufferdbid.h"

#include <cstring>

#include "zel/nav/middleware/interface/types/idtypes/ByteGroups.h"

namespace zel::nav::sdk::positioning::vp {

namespace idtypes = zel::nav::middleware::interface::types::idtypes;

// Moves an id's bytes to and from the buffer group by group. Both directions take their groups
// from the same forEachGroup call, so an id must be read back with the size it was written with.
void RawMemBufferDBIdSerializer::visit()
{
    idtypes::forEachGroup(m_size, [this](std::uint64_t pos, std::uint64_t count) {
        if (count == idtypes::kWordBytes) {
            uint32_t value;
            // Copied with memcpy because the group may not be aligned for a 32-bit access.
            std::memcpy(&value, m_data + pos, sizeof value);
            m_buffer->PutUint32(value);
        } else if (count == idtypes::kHalfWordBytes) {
            uint16_t value;
            std::memcpy(&value, m_data + pos, sizeof value);
            m_buffer->PutUint16(value);
        } else {
            m_buffer->PutUint8(m_data[pos]);
        }
    });
}

void RawMemBufferDBIdDeserializer::visit()
{
    idtypes::forEachGroup(m_size, [this](std::uint64_t pos, std::uint64_t count) {
        if (count == idtypes::kWordBytes) {
            // Past the capacity this yields 0, so the id is filled with zeros there; the caller
            // learns of it from the buffer's ReadFailed.
            const uint32_t value = m_buffer->GetUint32();
            std::memcpy(m_data + pos, &value, sizeof value);
        } else if (count == idtypes::kHalfWordBytes) {
            const uint16_t value = m_buffer->GetUint16();
            std::memcpy(m_data + pos, &value, sizeof value);
        } else {
            m_data[pos] = m_buffer->GetUint8();
        }
    });
}

}  // namespace zel::nav::sdk::positioning::vp
