// Map-id visitors over a RawMemBuffer: an id's bytes as 32-bit groups, then a 16-bit and an
// 8-bit rest, in the buffer's byte order.
#pragma once

#include "zel/nav/middleware/interface/types/idtypes/GenericIdTypeVisitor.h"
#include "zel/pos/vp/rawmembuffer.h"

namespace zel::nav::sdk::positioning::vp {

class RawMemBufferDBIdSerializer : public zel::nav::middleware::interface::types::idtypes::GenericIdTypeSerializer {
public:
    explicit RawMemBufferDBIdSerializer(RawMemBuffer& buffer) : m_buffer(&buffer) {}
    void visit() override;

private:
    RawMemBuffer* m_buffer;
};

class RawMemBufferDBIdDeserializer
    : public zel::nav::middleware::interface::types::idtypes::GenericIdTypeDeserializer {
public:
    explicit RawMemBufferDBIdDeserializer(RawMemBuffer& buffer) : m_buffer(&buffer) {}
    void visit() override;

private:
    RawMemBuffer* m_buffer;
};

}  // namespace zel::nav::sdk::positioning::vp
