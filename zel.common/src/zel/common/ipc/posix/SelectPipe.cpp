// The select pipe: watched sends and receives on a descriptor, and its factories.
#include "zel/common/ipc/posix/SelectPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "zel/common/ipc/posix/SelectArbiter.h"

namespace zel::common::ipc::posix {

// Moves bytes over one non-blocking descriptor. Starting an operation only marks the request
// pending and gives it to the calling thread's arbiter; bytes move when that thread waits there
// and the arbiter calls OnReadable() or OnWritable(). These add to `transferred` and return false
// to stay watched, or post the finished request and return true. The blocking forms start the same
// way and then wait, so a request must be waited for or cancelled in the thread that started it.
const char* const kSelectPipeFailedText = "pipe";

namespace {

char* cursor(const Request& request) noexcept
{
    return static_cast<char*>(request.data) + request.transferred;
}

bool isFull(const Request& request) noexcept
{
    return request.transferred >= request.size;
}

bool isPartial(const Request& request) noexcept
{
    return (request.flags & RequestFlag::Partial) != 0;
}

/// Finishes a watched request on the arbiter's own thread; true: no longer watched.
bool finishLocal(Arbiter& arbiter, Request& request, RequestState state)
{
    request.state = state;
    arbiter.CompleteLocal(request);
    return true;
}

bool failLocal(Arbiter& arbiter, Request& request, RequestError error)
{
    failRequest(request, error);
    arbiter.CompleteLocal(request);
    return true;
}

}  // namespace

SelectPipe::~SelectPipe()
{
    close(m_fd);
}

bool SelectPipe::Send(Request& request, std::uint32_t timeoutMs)
{
    SendAsync(request);
    return waitOrKeepMoved(*currentArbiter(), request, timeoutMs);
}

void SelectPipe::SendAsync(Request& request)
{
    request.state = RequestState::SendPending;
    request.transferred = 0;
    currentArbiter()->Watch(WatchKind::Writable, request, m_fd, this);
}

bool SelectPipe::Receive(Request& request, std::uint32_t timeoutMs)
{
    ReceiveAsync(request);
    return waitOrKeepMoved(*currentArbiter(), request, timeoutMs);
}

void SelectPipe::ReceiveAsync(Request& request)
{
    request.transferred = 0;
    request.state = RequestState::ReceivePending;
    currentArbiter()->Watch(WatchKind::Readable, request, m_fd, this);
}

void SelectPipe::Cancel(Request& request)
{
    currentArbiter()->Withdraw(request);
    // Must follow Withdraw(), which sets the state to Idle even when some bytes have already
    // moved.
    keepMovedBytes(request);
}

bool SelectPipe::OnReadable(Arbiter& arbiter, Request& request)
{
    const ssize_t got = read(m_fd, cursor(request), request.size - request.transferred);
    if (got < 0) {
        if (errno == EAGAIN) {
            return false;
        }
        // read() also gives EBADF on a descriptor open only for writing, such as the writer of
        // createSelectPipe(), so receiving there counts as unsupported.
        return failLocal(arbiter, request, errno == EBADF ? RequestError::NotSupported : RequestError::IoError);
    }
    request.transferred += static_cast<std::size_t>(got);
    // Zero bytes mean the end of the stream, and the request still ends as Done. The receiver must
    // therefore look at `transferred`, which may be less than `size` or even 0.
    if (got == 0 || isFull(request) || isPartial(request)) {
        return finishLocal(arbiter, request, RequestState::Done);
    }
    return false;
}

bool SelectPipe::OnWritable(Arbiter& arbiter, Request& request)
{
    if (isFull(request)) {
        // Nothing (more) to write: an empty send finishes at once.
        return finishLocal(arbiter, request, RequestState::Done);
    }
    std::size_t chunk = request.size - request.transferred;
    // A non-blocking pipe can refuse a small write that does not fit whole, although some room is
    // left. Halving finds a size that fits: with room for 1500 bytes, 4000 and 2000 are refused
    // and 1000 is written. If even one byte is refused, the chunk becomes 0 and the request stays
    // watched.
    while (chunk > 0) {
        const ssize_t written = write(m_fd, cursor(request), chunk);
        if (written > 0) {
            request.transferred += static_cast<std::size_t>(written);
            if (isFull(request) || isPartial(request)) {
                return finishLocal(arbiter, request, RequestState::Done);
            }
            return false;
        }
        if (written == 0) {
            return false;
        }
        if (errno != EAGAIN) {
            // EPIPE arrives here as an error because currentArbiter() has set SIGPIPE to be
            // ignored.
            const RequestError error = errno == EPIPE   ? RequestError::Closed
                                       : errno == EBADF ? RequestError::NotSupported
                                                        : RequestError::IoError;
            return failLocal(arbiter, request, error);
        }
        chunk /= 2;
    }
    return false;
}

std::pair<SelectPipe*, SelectPipe*> createSelectPipe()
{
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror(kSelectPipeFailedText);
        return {nullptr, nullptr};
    }
    for (int fd : fds) {
        fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    // pipe() puts the read end first, while the result has the writer first.
    return {new SelectPipe(fds[1]), new SelectPipe(fds[0])};
}

SelectPipe* wrapDescriptor(int fd)
{
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return new SelectPipe(fd);
}

}  // namespace zel::common::ipc::posix
