// The one thread of the process that runs the operations peers ask for on local objects.
#pragma once

#include "zel/common/ipc/remote/ProxyRequest.h"
#include "zel/common/system/Mutex.h"
#include "zel/common/system/Thread.h"

namespace zel::common::ipc {
class Object;
struct Request;
}

namespace zel::common::ipc::impl {

class ProxyThread : public system::Thread {
public:
    static constexpr const char* kInstanceName = "One+Only";
    static constexpr const char* kThreadNamePrefix = "zel.common.ipc.ProxyThread@";
    static constexpr const char* kInvalidRequest = "ProxyThread: invalid request? can't happen";
    static constexpr uint32_t kStackSize = 0x8000;

    /// The process-wide instance, created and started on first use; it lives until process exit.
    static ProxyThread& instance();

    /// Hands a record to the thread; it takes over the record's reference.
    void queueRequest(ProxyRequest* record);

    void run() override;

private:
    ProxyThread();
    ~ProxyThread() override;

    void finished(Request& request);
    void startQueued();
    void start(ProxyRequest* record);
    void replyTo(ProxyRequest* record);
    void cancel(ProxyRequest* record);
    void shutdown(ProxyRequest* record);

    system::Mutex m_lock;
    Object* m_wake;
    ProxyList m_queue{&ProxyRequest::queueLinks};
};

}  // namespace zel::common::ipc::impl
