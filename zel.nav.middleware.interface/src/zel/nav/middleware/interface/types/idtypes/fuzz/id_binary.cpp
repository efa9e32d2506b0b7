// Fuzz target: identifiers read from the tagged binary stream; the first byte chooses the kind. An
// identifier that reads is written, and the written bytes read back to an identifier that writes
// the same bytes.
#include "IdKinds.h"

#include "zel/common/ipc/RpcBuffer.h"
#include "zel/nav/middleware/interface/types/idtypes/rpcbuffer/RpcBufferDeserializer.h"
#include "zel/nav/middleware/interface/types/idtypes/rpcbuffer/RpcBufferSerializer.h"

#include <vector>

namespace {

namespace idtypes = zel::nav::middleware::interface::types::idtypes;
using zel::common::ipc::RpcBuffer;

struct BinaryForm {
    using Encoded = std::vector<char>;

    template <typename Id>
    static bool read(std::vector<char> bytes, Id& id) {
        RpcBuffer reader(bytes.data(), bytes.size());
        auto deserializer = idtypes::rpcbuffer::createRpcBufferDeserializer(reader);
        id.accept(*deserializer);
        return !reader.failed();
    }

    template <typename Id>
    static std::vector<char> write(const Id& id) {
        std::vector<char> bytes;
        RpcBuffer writer(&bytes);
        auto serializer = idtypes::rpcbuffer::createRpcBufferSerializer(writer);
        id.accept(*serializer);
        idfuzz::check(!writer.failed());
        return bytes;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    idfuzz::RoundTrip<BinaryForm> roundTrip{std::vector<char>(data + 1, data + size)};
    idfuzz::forKind(data[0], roundTrip);
    return 0;
}
