// Writes identifier bytes to the tagged binary stream: 32-bit words, a 16-bit and an 8-bit rest.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_RPCBUFFER_RPCBUFFERSERIALIZER_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_RPCBUFFER_RPCBUFFERSERIALIZER_H

#include "zel/nav/middleware/interface/types/idtypes/GenericIdTypeVisitor.h"

#include <memory>

namespace zel { namespace common { namespace ipc {
class RpcBuffer;
}}}  // namespace zel::common::ipc

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace rpcbuffer {

/// All bytes of every identifier it visits, flag and extra byte included, with no header.
class RpcBufferSerializer : public GenericIdTypeSerializer {
public:
    explicit RpcBufferSerializer(zel::common::ipc::RpcBuffer& writer) : m_writer(&writer) {}
    void visit() override;

private:
    zel::common::ipc::RpcBuffer* m_writer;
};

std::unique_ptr<GenericIdTypeSerializer> createRpcBufferSerializer(
    zel::common::ipc::RpcBuffer& writer);

}}  // namespace idtypes::rpcbuffer
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
