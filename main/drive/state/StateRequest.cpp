/*
 * Sends one state line over a Unix stream socket and waits for one line back. The state and the
 * path are checked before a socket is opened, so a bad argument does not reach the server.
 * Failures leave through fail() as a StateRequestError, and Descriptor closes the socket on the
 * way out, whether by return or by exception.
 */
#include "drive/state/StateRequest.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pos::drive {

namespace {

constexpr const char* kStates[] = {"kOn", "kPrepSD"};
constexpr std::size_t kLongestAnswer = 4096;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A nonzero `error` adds the system's text for it; 0 leaves that out, for failures that have no
// errno.
[[noreturn]] void fail(const std::string& what, int error = 0)
{
    throw StateRequestError(what + (error ? std::string(": ") + std::strerror(error) : std::string()));
}

}  // namespace

std::string requestState(const std::string& socketPath, const std::string& state, std::chrono::milliseconds limit)
{
    bool known = false;
    for (const char* s : kStates) {
        known = known || state == s;
    }
    if (!known) {
        fail("the state \"" + state + "\" is neither kOn nor kPrepSD");
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, so that the terminating zero copied below still
    // fits.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        fail("the socket path \"" + socketPath + "\" is empty or too long");
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        fail("socket", errno);
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        fail("cannot reach " + socketPath, errno);
    }
    const std::string line = state + "\n";
    // MSG_NOSIGNAL turns a peer that has closed into an error return instead of a SIGPIPE, which
    // would end the process by default.
    if (::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        fail("cannot send to " + socketPath, errno);
    }
    std::string answer;
    // One deadline for the whole answer, counted from after the send, so an answer arriving in
    // pieces does not restart the limit. The steady clock keeps it free of changes to the system
    // time.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The cast drops fractions, so less than 1 ms left counts as time over.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd.get(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
            fail("no answer from " + socketPath + " within " + std::to_string(limit.count()) + " ms");
        }
        char buffer[256];
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail("cannot read from " + socketPath, errno);
        }
        answer.append(buffer, static_cast<std::size_t>(n));
        const auto newline = answer.find('\n');
        if (newline != std::string::npos) {
            return answer.substr(0, newline);
        }
        // Without a line end, a closed connection or more than 4096 bytes ends the wait: what has
        // arrived is returned, cut to 4096 bytes, and only an empty answer is an error.
        if (n == 0 || answer.size() > kLongestAnswer) {
            if (answer.empty()) {
                fail(socketPath + " closed without an answer");
            }
            return answer.substr(0, kLongestAnswer);
        }
    }
}

}  // namespace pos::drive
