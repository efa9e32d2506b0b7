// A remote-object connection whose byte stream is one stream socket.
#include "zel/common/ipc/remote/SocketServer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "zel/common/system/Thread.h"

namespace zel::common::ipc::posix {

namespace {
// Applied only when poll fails twice running with the same error, so a lasting fault cannot spin
// the thread.
constexpr uint32_t kSelectErrorPauseMs = 100;
}

// The pipe lets other threads interrupt the poll in operate. Both ends become non-blocking: the
// write end so that a kick cannot stall its caller, the read end so that the drain loop in operate
// stops once the pipe is empty.
SocketServer::SocketServer() {
    int ends[2];
    if (::pipe(ends) != 0) {
        std::perror(kPipeFailed);
        std::exit(1);
    }
    m_wakeRead = ends[0];
    m_wakeWrite = ends[1];
    ::fcntl(m_wakeWrite, F_SETFL, ::fcntl(m_wakeWrite, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_wakeRead, F_SETFL, ::fcntl(m_wakeRead, F_GETFL) | O_NONBLOCK);
}

SocketServer::~SocketServer() {
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

// EAGAIN means the pipe is full, so poll has a wake-up waiting already and the lost byte does not
// matter.
void SocketServer::kickstartTransmitter() {
    const uint8_t byte = 0;
    if (::write(m_wakeWrite, &byte, 1) < 0 && errno != EAGAIN) {
        std::perror(kKickFailed);
    }
}

void SocketServer::unknownMessage(const uint8_t*, uint32_t) {}

// The flag must be set before the kick. The other way round, operate could drain the byte, still
// see the old flag and go back to an endless poll.
void SocketServer::stopServing() {
    m_stopping = true;
    kickstartTransmitter();
}

// Both steps are needed: bytes copied into the transmit area already count as consumed in their
// messages, so resetting the connection alone would leave them behind.
void SocketServer::endStream() {
    reset();
    m_transmit.clear();  // nothing of this peer may reach the next one
}

// Each round asks for outgoing bytes, waits on the pipe and the socket, writes at most one chunk,
// reads at most one block and drains the pipe. Each way out passes through endStream. The socket
// stays open; closing it is up to the caller.
void SocketServer::operate(int socket) {
    int previousError = 0;
    while (!stopping()) {
        // poll, not select: descriptors of 1024 and above do not fit a select set.
        pollfd watched[2] = {{m_wakeRead, POLLIN, 0}, {socket, POLLIN, 0}};
        const uint8_t* chunk = nullptr;
        size_t chunkLength = 0;
        const bool pending = m_transmit.nextChunk(chunk, chunkLength);
        // POLLOUT is requested only with bytes in hand; an idle socket is nearly always writable
        // and would turn the wait into a busy loop.
        if (pending) {
            watched[1].events |= POLLOUT;
        }
        if (::poll(watched, 2, -1) < 0) {
            const int error = errno;
            if (error == EAGAIN && previousError != EAGAIN) {
                previousError = error;
                continue;
            }
            std::perror(kSelectFailed);
            if (error == previousError) {
                system::Thread::sleep(kSelectErrorPauseMs);
            }
            previousError = error;
            continue;
        }
        // A hang-up or error shows as readable: the read then sees the end or the failure.
        const short readyEvents = watched[1].revents;
        if (pending && (readyEvents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t written = ::write(socket, chunk, chunkLength);
            if (written < 1) {
                // Nothing was reported as sent, so the chunk is still due in the next round.
                if (written < 0 && errno == EAGAIN) {
                    continue;
                }
                std::perror(kWriteFailed);
                endStream();
                return;
            }
            m_transmit.sent(static_cast<size_t>(written));
        }
        if ((readyEvents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) != 0) {
            const ssize_t got = ::read(socket, m_receive, sizeof m_receive);
            if (got == 0) {
                endStream();
                return;
            }
            if (got < 0) {
                if (errno != EAGAIN && errno != EINTR) {
                    std::perror(kReadFailed);
                    endStream();
                    return;
                }
            } else if (!onData(m_receive, static_cast<size_t>(got))) {
                endStream();  // the peer broke the protocol
                return;
            }
        }
        // A round without a poll failure breaks the run of equal errors, so the next failure is
        // retried without a pause.
        previousError = 0;
        // The drain comes before the next nextChunk call, so a message queued ahead of its kick is
        // found even when its byte is swallowed here.
        if ((watched[0].revents & POLLIN) != 0) {
            uint8_t drained[64];
            while (::read(m_wakeRead, drained, sizeof drained) > 0) {
            }
        }
    }
    endStream();
}

}  // namespace zel::common::ipc::posix
