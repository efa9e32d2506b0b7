// Fuzz target: a byte stream from the peer of a remote-object connection, cut into frames and
// dispatched. The connection has a client proxy with a send and a receive waiting for their
// results and a local object the peer may operate on; everything it would write is taken, then
// the connection is reset, which fails what is still open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../test/RemoteTestSupport.h"
#include "zel/common/ipc/Request.h"
#include "zel/common/ipc/posix/SelectArbiter.h"
#include "zel/common/ipc/remote/LocalNameServer.h"
#include "zel/common/ipc/remote/NameRegistry.h"
#include "zel/common/ipc/remote/ServerObject.h"
#include "zel/common/ipc/software/LinuxSemaphore.h"

namespace {

using namespace zel::common::ipc;
using namespace zel::common::ipc::impl;

constexpr uint32_t kProxyIndex = 7;
constexpr const char* kLocalName = "fuzz.target";

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

/// Waits for a request the connection has finished or failed; a reset finishes every one.
void collect(Request& request)
{
    check(currentArbiter()->WaitFor(request, 5000));
    check(request.state != RequestState::SendPending);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered =
        localNameServer().registerName(kLocalName, new software::LinuxSemaphore(0), 0);
    (void)registered;

    remotetest::PlayedServer server;
    server.pushObject(new software::LinuxSemaphore(0));
    Object* proxy = new ServerObject(&server, kProxyIndex);

    char sent[] = "hello";
    Request send;
    initRequest(send, sent, sizeof sent - 1, nullptr);
    proxy->SendAsync(send);
    char buffer[32] = {};
    Request receive;
    initRequest(receive, buffer, sizeof buffer, nullptr, RequestFlag::AcceptsObject, nullptr);
    proxy->ReceiveAsync(receive);
    server.written();

    // In two parts, so that a frame may also be split between two reads.
    const size_t half = size / 2;
    if (server.onData(data, half)) {
        server.onData(data + half, size - half);
    }
    server.written();
    server.reset();
    collect(send);
    collect(receive);
    if (receive.object != nullptr) {
        releaseObject(receive.object);
    }
    releaseObject(proxy);
    return 0;
}
