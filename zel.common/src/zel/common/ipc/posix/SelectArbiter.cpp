// The per-thread arbiter: posting, withdrawing, and the wait loop on the semaphore or in poll().
#include "zel/common/ipc/posix/SelectArbiter.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "zel/common/system/Condition.h"
#include "zel/common/system/MutexGuard.h"
#include "zel/common/system/Thread.h"

namespace zel::common::ipc::posix {

namespace {

/// Implementation words of a watched request.
constexpr unsigned kKindWord = 0;
constexpr unsigned kFdWord = 1;
constexpr unsigned kHandlerWord = 2;

// Both marks live in the read end of m_wakePipe and are negative, so the destructor closes
// neither. After a failure the arbiter stays on the semaphore, and pipe() is neither tried nor
// reported again.
constexpr int kNoPipe = -1;
constexpr int kPipeFailed = -2;

/// The pause after the same poll() error twice in a row.
constexpr std::uint32_t kRepeatedErrorPauseMs = 100;

// poll() reports hang-ups and errors even when not asked for. Counting them as ready lets the
// handler meet the end of file or the error and finish the request; otherwise poll() would return
// at once, over and over.
constexpr short kReadableEvents = POLLIN | POLLHUP | POLLERR | POLLNVAL;
constexpr short kWritableEvents = POLLOUT | POLLHUP | POLLERR | POLLNVAL;

WatchKind kindOf(const Request& request) noexcept
{
    return static_cast<WatchKind>(request.words[kKindWord]);
}

/// Milliseconds left until the monotonic deadline, rounded up; 0 once it has passed.
std::uint32_t msUntil(const timespec& deadline) noexcept
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond difference may be negative and the seconds make up for it: from 2.9 s to 3.1
    // s gives 1000000000 - 800000000 ns, which is 200 ms.
    const std::int64_t ns = (static_cast<std::int64_t>(deadline.tv_sec) - now.tv_sec) * 1000000000 +
                            (deadline.tv_nsec - now.tv_nsec);
    return ns <= 0 ? 0 : static_cast<std::uint32_t>((ns + 999999) / 1000000);
}

}  // namespace

const char* const SelectArbiter::kSelectFailedText = "sel::Arbiter->select";
const char* const SelectArbiter::kPipeFailedText = "Fatal: SelectArbiter->pipe";

SelectArbiter::SelectArbiter()
{
    sem_init(&m_wake, 0, 0);
}

SelectArbiter::~SelectArbiter()
{
    for (int fd : m_wakePipe) {
        if (fd >= 0) {
            close(fd);
        }
    }
    sem_destroy(&m_wake);
}

void SelectArbiter::CompleteRemote(Request& request)
{
    system::MutexGuard guard(m_mutex);
    m_completed.append(request);
    // Queue and mode are handled under one lock. If the owner has not set its mode yet, no wake-up
    // is sent, but its first look at the queue comes later and finds the request.
    if (m_waitMode == InSelect) {
        const char wake = 0;
        // Non-blocking: a full pipe already holds enough wake-ups.
        [[maybe_unused]] const ssize_t written = write(m_wakePipe[1], &wake, 1);
    } else if (m_waitMode == OnSemaphore) {
        sem_post(&m_wake);
    }
}

// Sends no wake-up, since the owner itself is running. A handler called from blockInSelect() may
// post here, because waitLoop() looks at the queue again right after the pass.
void SelectArbiter::CompleteLocal(Request& request)
{
    system::MutexGuard guard(m_mutex);
    m_completed.append(request);
}

bool SelectArbiter::Withdraw(Request& request)
{
    system::MutexGuard guard(m_mutex);
    // The request may be watched, completed or neither, so both queues are tried. The state
    // becomes Idle in each case, and only the result tells whether it had already finished.
    m_watches.remove(request);
    const bool wasCompleted = m_completed.remove(request);
    request.state = RequestState::Idle;
    return wasCompleted;
}

bool SelectArbiter::TakeCompleted(Request& request)
{
    system::MutexGuard guard(m_mutex);
    return m_completed.remove(request);
}

void SelectArbiter::Watch(WatchKind kind, Request& request, int fd, SelectableObject* handler)
{
    request.words[kKindWord] = static_cast<std::uintptr_t>(kind);
    request.words[kFdWord] = static_cast<std::uintptr_t>(fd);
    setWordPointer(request, kHandlerWord, handler);
    // Takes no lock because only the owning thread works on the watch list.
    m_watches.append(request);
}

bool SelectArbiter::WaitFor(Request& request, std::uint32_t timeoutMs)
{
    return waitLoop(timeoutMs, [&] { return TakeCompleted(request); });
}

Request* SelectArbiter::WaitAny(std::uint32_t timeoutMs)
{
    return waitLoop(timeoutMs, [&] {
        system::MutexGuard guard(m_mutex);
        return m_completed.pop();
    });
}

// Alternates between trying `take` and blocking. A wake-up may belong to another request or be
// left from an earlier wait, so only a successful take or the deadline ends the loop. The empty
// result is false for WaitFor() and null for WaitAny().
template <typename Take>
auto SelectArbiter::waitLoop(std::uint32_t timeoutMs, Take take) -> decltype(take())
{
    const WaitMode mode = chooseWaitMode();
    // Set before the first look at the queue: a completion from now on leaves a wake-up.
    setWaitMode(mode);
    // Makes the first poll() error of each wait count as new.
    m_lastSelectError = 0;
    const bool unlimited = timeoutMs == kNoTimeout;
    // Fixed once, so passes that end early do not lengthen the whole wait.
    const timespec deadline = unlimited ? timespec{} : system::Condition::deadlineFromNow(timeoutMs);
    std::uint32_t remaining = timeoutMs;
    bool firstPass = true;
    for (;;) {
        if (auto taken = take()) {
            setWaitMode(NotWaiting);
            return taken;
        }
        // In select mode the first pass always polls once, so ready descriptors are served.
        if (remaining == 0 && !(mode == InSelect && firstPass)) {
            setWaitMode(NotWaiting);
            return decltype(take()){};
        }
        if (mode == InSelect) {
            // poll() takes an int, and -1 means no limit. A time cut down to INT_MAX only ends the
            // pass early; the loop then works out what is left.
            blockInSelect(unlimited ? -1 : static_cast<int>(std::min<std::uint32_t>(remaining, INT_MAX)));
        } else {
            blockOnSemaphore(unlimited, deadline);
        }
        firstPass = false;
        if (!unlimited) {
            remaining = msUntil(deadline);
        }
    }
}

void SelectArbiter::setWaitMode(WaitMode mode)
{
    system::MutexGuard guard(m_mutex);
    m_waitMode = mode;
}

SelectArbiter::WaitMode SelectArbiter::chooseWaitMode()
{
    if (m_watches.empty() || m_wakePipe[0] == kPipeFailed) {
        return OnSemaphore;
    }
    if (m_wakePipe[0] == kNoPipe) {
        int fds[2];
        if (pipe(fds) != 0) {
            std::perror(kPipeFailedText);
            m_wakePipe[0] = kPipeFailed;
            return OnSemaphore;
        }
        // Only the write end needs this, so that a posting thread cannot block while it holds the
        // mutex. The read end is read only after poll() has reported data.
        fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
        m_wakePipe[0] = fds[0];
        m_wakePipe[1] = fds[1];
    }
    return InSelect;
}

void SelectArbiter::blockOnSemaphore(bool unlimited, const timespec& deadline)
{
    // An interruption or a time-out only ends this pass; the loop looks at the queue and the clock.
    if (unlimited) {
        sem_wait(&m_wake);
    } else {
        // The deadline is absolute, so it can be passed unchanged on every pass.
        sem_clockwait(&m_wake, CLOCK_MONOTONIC, &deadline);
    }
}

void SelectArbiter::blockInSelect(int timeoutMs)
{
    m_pollSet.clear();
    // The wake pipe takes index 0 and the watches follow in list order; serveReadyWatches() relies
    // on this to match results to requests.
    m_pollSet.push_back(pollfd{m_wakePipe[0], POLLIN, 0});
    m_watches.forEach([this](const Request& request) {
        const short events = kindOf(request) == WatchKind::Readable ? POLLIN : POLLOUT;
        m_pollSet.push_back(pollfd{static_cast<int>(request.words[kFdWord]), events, 0});
    });
    const int ready = ::poll(m_pollSet.data(), m_pollSet.size(), timeoutMs);
    if (ready < 0) {
        reportSelectError(errno);
        return;
    }
    if (ready == 0) {
        return;
    }
    if ((m_pollSet[0].revents & POLLIN) != 0) {
        char wake;
        // Takes one byte per pass. If three completions left three bytes, the next two polls
        // return at once and the loop just looks at the queue again.
        [[maybe_unused]] const ssize_t got = read(m_wakePipe[0], &wake, 1);
    }
    serveReadyWatches();
}

void SelectArbiter::serveReadyWatches()
{
    std::size_t index = 1;
    m_watches.removeIf([&](Request& request) {
        // The index must advance for every request, ready or not, to stay in step with the list. A
        // handler that returns true has finished its request, which removes it from the watches.
        const short revents = m_pollSet[index++].revents;
        auto* handler = wordPointer<SelectableObject>(request, kHandlerWord);
        if (kindOf(request) == WatchKind::Readable) {
            return (revents & kReadableEvents) != 0 && handler->OnReadable(*this, request);
        }
        return (revents & kWritableEvents) != 0 && handler->OnWritable(*this, request);
    });
}

void SelectArbiter::reportSelectError(int error)
{
    if (error == 0) {
        return;
    }
    // A first EAGAIN passes silently, and a repeated one is printed and followed by the pause. Any
    // other error is printed each time and pauses only when it equals the previous one.
    const bool firstAgain = error == EAGAIN && m_lastSelectError != EAGAIN;
    if (!firstAgain) {
        // perror() takes its message from errno, which may have changed since poll() failed.
        errno = error;
        std::perror(kSelectFailedText);
        if (error == m_lastSelectError) {
            system::Thread::sleep(kRepeatedErrorPauseMs);
        }
    }
    m_lastSelectError = error;
}

}  // namespace zel::common::ipc::posix

namespace zel::common::ipc {

namespace {

pthread_once_t g_arbiterOnce = PTHREAD_ONCE_INIT;
pthread_key_t g_arbiterKey;

// Run by the thread library when a thread with an arbiter ends.
void deleteArbiter(void* arbiter)
{
    delete static_cast<posix::SelectArbiter*>(arbiter);
}

void initArbiters()
{
    pthread_key_create(&g_arbiterKey, deleteArbiter);
    // Writes to closed pipes and sockets return EPIPE instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace

// After the one-time setup no lock is needed, because each thread sees only its own value under
// the key.
posix::SelectArbiter* currentArbiter()
{
    pthread_once(&g_arbiterOnce, initArbiters);
    auto* arbiter = static_cast<posix::SelectArbiter*>(pthread_getspecific(g_arbiterKey));
    if (arbiter == nullptr) {
        arbiter = new posix::SelectArbiter();
        pthread_setspecific(g_arbiterKey, arbiter);
    }
    return arbiter;
}

Request* waitAnyRequest(std::uint32_t timeoutMs)
{
    return currentArbiter()->WaitAny(timeoutMs);
}

}  // namespace zel::common::ipc
