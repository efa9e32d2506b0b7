// A remote-object connection whose byte stream is one stream socket.
#include "zel/common/ipc/remote/SocketServer.h"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "zel/common/system/Thread.h"

namespace zel::common::ipc::posix {

namespace {
constexpr uint32_t kErrorPauseMs = 100;
}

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

void SocketServer::kickstartTransmitter() {
    const uint8_t byte = 0;
    if (::write(m_wakeWrite, &byte, 1) < 0 && errno != EAGAIN) {
        std::perror(kKickFailed);
    }
}

void SocketServer::unknownMessage(const uint8_t*, uint32_t) {}

void SocketServer::stopServing() {
    m_stopping = true;
    kickstartTransmitter();
}

void SocketServer::endStream() {
    reset();
    m_transmit.clear();  // nothing of this peer may reach the next one
}

void SocketServer::operate(int socket) {
    int previousError = 0;
    while (!stopping()) {
        fd_set readable;
        fd_set writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_SET(m_wakeRead, &readable);
        FD_SET(socket, &readable);
        const uint8_t* chunk = nullptr;
        size_t chunkLength = 0;
        const bool pending = m_transmit.nextChunk(chunk, chunkLength);
        if (pending) {
            FD_SET(socket, &writable);
        }
        const int highest = std::max(socket, m_wakeRead);
        if (::select(highest + 1, &readable, &writable, nullptr, nullptr) < 0) {
            const int error = errno;
            if (error == EAGAIN && previousError != EAGAIN) {
                previousError = error;
                continue;
            }
            std::perror(kSelectFailed);
            if (error == previousError) {
                system::Thread::sleep(kErrorPauseMs);
            }
            previousError = error;
            continue;
        }
        if (pending && FD_ISSET(socket, &writable)) {
            const ssize_t written = ::write(socket, chunk, chunkLength);
            if (written < 1) {
                if (written < 0 && errno == EAGAIN) {
                    continue;
                }
                std::perror(kWriteFailed);
                endStream();
                return;
            }
            m_transmit.sent(static_cast<size_t>(written));
        }
        if (FD_ISSET(socket, &readable)) {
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
        previousError = 0;
        if (FD_ISSET(m_wakeRead, &readable)) {
            uint8_t drained[64];
            while (::read(m_wakeRead, drained, sizeof drained) > 0) {
            }
        }
    }
    endStream();
}

}  // namespace zel::common::ipc::posix
