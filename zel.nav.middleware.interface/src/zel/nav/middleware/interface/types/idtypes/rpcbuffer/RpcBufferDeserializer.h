// Reads identifier bytes from the tagged binary stream in the grouping its serializer writes.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_RPCBUFFER_RPCBUFFERDESERIALIZER_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_RPCBUFFER_RPCBUFFERDESERIALIZER_H

#include "zel/nav/middleware/interface/types/idtypes/GenericIdTypeVisitor.h"

#include <memory>

namespace zel { namespace common { namespace ipc {
class RpcBuffer;
}}}  // namespace zel::common::ipc

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace rpcbuffer {

/// Stores what the reader yields, also after a failed read; the caller checks the reader.
class RpcBufferDeserializer : public GenericIdTypeDeserializer {
public:
    explicit RpcBufferDeserializer(zel::common::ipc::RpcBuffer& reader) : m_reader(&reader) {}
    void visit() override;

private:
    zel::common::ipc::RpcBuffer* m_reader;
};

std::unique_ptr<GenericIdTypeDeserializer> createRpcBufferDeserializer(
    zel::common::ipc::RpcBuffer& reader);

}}  // namespace idtypes::rpcbuffer
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
