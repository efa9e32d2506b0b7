// The eventfd semaphore.
#include "zel/common/ipc/software/LinuxSemaphore.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>

#include "zel/common/ipc/posix/SelectArbiter.h"

namespace zel::common::ipc::software {

const char* const LinuxSemaphore::kEventFdFailedText = "eventfd";

// With EFD_SEMAPHORE a read takes one unit and not the whole counter, and EFD_NONBLOCK lets
// OnReadable find the counter empty without getting stuck.
LinuxSemaphore::LinuxSemaphore(std::int32_t initialCount)
    : m_fd(eventfd(static_cast<unsigned>(initialCount), EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_fd < 0) {
        std::perror(kEventFdFailedText);
    }
}

LinuxSemaphore::~LinuxSemaphore()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

// A release never waits, so the timeout is unused. TakeCompleted picks up the completion SendAsync
// has just posted; otherwise it would stay behind in the arbiter.
bool LinuxSemaphore::Send(Request& request, std::uint32_t)
{
    SendAsync(request);
    currentArbiter()->TakeCompleted(request);
    return true;
}

void LinuxSemaphore::SendAsync(Request& request)
{
    const std::uint64_t unit = 1;
    // A failed write (the counter at its maximum) loses nothing that a receive could take.
    [[maybe_unused]] const ssize_t written = write(m_fd, &unit, sizeof unit);
    finishEmpty(request);
    currentArbiter()->CompleteLocal(request);
}

bool LinuxSemaphore::Receive(Request& request, std::uint32_t timeoutMs)
{
    ReceiveAsync(request);
    return waitOrWithdraw(*currentArbiter(), request, timeoutMs);
}

// Takes no unit itself: it asks the arbiter to watch the descriptor, and OnReadable does the
// taking.
void LinuxSemaphore::ReceiveAsync(Request& request)
{
    request.state = RequestState::ReceivePending;
    currentArbiter()->Watch(posix::WatchKind::Readable, request, m_fd, this);
}

void LinuxSemaphore::Cancel(Request& request)
{
    currentArbiter()->Withdraw(request);
}

bool LinuxSemaphore::OnReadable(Arbiter& arbiter, Request& request)
{
    std::uint64_t unit = 0;
    // One unit can wake several waiters, and the read decides which gets it. The others return
    // false and their requests stay unfinished.
    if (read(m_fd, &unit, sizeof unit) != static_cast<ssize_t>(sizeof unit)) {
        return false;  // another waiter took the unit
    }
    finishEmpty(request);
    arbiter.CompleteRemote(request);
    return true;
}

// Nothing is ever watched for writing here, so there is no work to do.
bool LinuxSemaphore::OnWritable(Arbiter&, Request&)
{
    return true;
}

}  // namespace zel::common::ipc::software
