// The per-thread arbiter: completed queue, watched descriptors, and waits on a semaphore or in poll.
#pragma once

#include <poll.h>
#include <semaphore.h>

#include <cstdint>
#include <vector>

#include "zel/common/ipc/Arbiter.h"
#include "zel/common/ipc/RequestQueue.h"
#include "zel/common/ipc/SelectableObject.h"
#include "zel/common/system/Mutex.h"

namespace zel::common::ipc::posix {

/// What a watched request waits for.
enum class WatchKind : std::uintptr_t { Readable = 0, Writable = 1 };

/// The arbiter of one thread. Other threads post finished requests into its completed queue; the
/// owner waits for them on a process-private semaphore, or, while it watches descriptors of its
/// own requests, in poll() over those descriptors and a wake pipe. Timed waits run on the
/// monotonic clock.
class SelectArbiter final : public Arbiter {
public:
    SelectArbiter();
    ~SelectArbiter() override;

    void CompleteRemote(Request& request) override;
    void CompleteLocal(Request& request) override;
    bool Withdraw(Request& request) override;
    bool WaitFor(Request& request, std::uint32_t timeoutMs) override;
    bool TakeCompleted(Request& request) override;

    /// Watches `fd` for the request of `handler` (owning thread only). The handler is called from
    /// the owner's waits when the descriptor is ready.
    void Watch(WatchKind kind, Request& request, int fd, SelectableObject* handler);
    /// Waits for any posted request and takes it out; null when the time ran out.
    Request* WaitAny(std::uint32_t timeoutMs);

    /// Printed with perror when poll() fails.
    static const char* const kSelectFailedText;
    /// Printed with perror when the wake pipe cannot be made.
    static const char* const kPipeFailedText;

private:
    enum WaitMode : std::int32_t { NotWaiting = 0, OnSemaphore = 1, InSelect = 2 };

    template <typename Take>
    auto waitLoop(std::uint32_t timeoutMs, Take take) -> decltype(take());
    void setWaitMode(WaitMode mode);
    WaitMode chooseWaitMode();
    void blockOnSemaphore(bool unlimited, const timespec& deadline);
    void blockInSelect(int timeoutMs);
    void reportSelectError(int error);
    void serveReadyWatches();

    RequestQueue m_watches{RequestWord::SendLink};
    RequestQueue m_completed{RequestWord::ReceiveLink};
    system::Mutex m_mutex;
    WaitMode m_waitMode = NotWaiting;
    /// Read end, write end; -1 until the first wait in select mode, read end -2 when pipe() failed.
    int m_wakePipe[2] = {-1, -1};
    sem_t m_wake;
    int m_lastSelectError = 0;
    /// The descriptor set of the current poll: the wake pipe, then the watches in list order.
    std::vector<pollfd> m_pollSet;
};

}  // namespace zel::common::ipc::posix

namespace zel::common::ipc {

/// The calling thread's arbiter, made on its first call in the thread and deleted when the thread
/// ends. The first call in the process also sets SIGPIPE to be ignored.
posix::SelectArbiter* currentArbiter();

/// WaitAny on the calling thread's arbiter.
Request* waitAnyRequest(std::uint32_t timeoutMs);

}  // namespace zel::common::ipc
