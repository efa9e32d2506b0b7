#include "ara/stm/detail/request_socket_server.h"

#include "ara/stm/detail/state_manager_core.h"
#include "ara/stm/detail/stm_log.h"
#include "ara/stm/request_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace ara::stm {

const char* const kRequestSocketFolderVariable = "POS_STM_SOCKET_DIR";
const char* const kRequestSocketName = "pos-state.sock";

namespace detail {

namespace {

/// The states a request may ask for.
constexpr const char* kStates[] = {"kOn", "kPrepSD"};
/// The longest request line taken; a longer one is refused.
constexpr std::size_t kMaxRequestBytes = 64;
constexpr int kReadLimitMs = 2000;
constexpr std::chrono::milliseconds kStopCheck{50};

[[noreturn]] void fail(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

sockaddr_un socketAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        fail("request socket path too long: " + path);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

void closeIfOpen(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

/// True when the peer of the connection runs as this process's user.
bool peerIsOwner(int connection)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

/// The first line the peer sends, without its line end; nothing when it sends more than the
/// limit, or nothing within the read limit.
bool readRequest(int connection, std::string& line)
{
    char buffer[kMaxRequestBytes + 1];
    std::size_t used = 0;
    while (used <= kMaxRequestBytes) {
        pollfd ready{connection, POLLIN, 0};
        if (::poll(&ready, 1, kReadLimitMs) <= 0) {
            return false;
        }
        const ssize_t got = ::read(connection, buffer + used, sizeof buffer - used);
        if (got <= 0) {
            break;  // the end of the request without a line end
        }
        used += static_cast<std::size_t>(got);
        if (std::memchr(buffer, '\n', used) != nullptr) {
            break;
        }
    }
    const char* end = static_cast<const char*>(std::memchr(buffer, '\n', used));
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - buffer) : used;
    if (length > kMaxRequestBytes) {
        return false;
    }
    line.assign(buffer, length);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

void writeLine(int connection, const std::string& text)
{
    const std::string line = text + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::send(connection, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

/// Makes the folder owner-only when it is missing.
void prepareFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        fail("cannot make the request socket folder " + folder);
    }
}

/// Removes a socket left by an earlier run; any other file at the path stays.
void removeStaleSocket(const std::string& path)
{
    struct stat status{};
    if (::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
        ::unlink(path.c_str());
    }
}

}  // namespace

RequestSocketServer::RequestSocketServer(const std::string& folder, std::string instance,
                                         std::chrono::milliseconds confirmationLimit)
    : m_path(folder + "/" + kRequestSocketName), m_instance(std::move(instance)), m_confirmationLimit(confirmationLimit)
{
    const sockaddr_un address = socketAddress(m_path);
    prepareFolder(folder);
    removeStaleSocket(m_path);
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) {
        fail("cannot make the request socket");
    }
    try {
        if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            fail("cannot bind the request socket " + m_path);
        }
        if (::chmod(m_path.c_str(), 0600) != 0 || ::listen(m_listener, 4) != 0) {
            ::unlink(m_path.c_str());
            fail("cannot listen at the request socket " + m_path);
        }
        if (::pipe2(m_wake, O_CLOEXEC) != 0) {
            ::unlink(m_path.c_str());
            fail("cannot make the request socket's wake-up pipe");
        }
        StateManagerCore::instance().attachManager();
    } catch (...) {
        closeIfOpen(m_listener);
        closeIfOpen(m_wake[0]);
        closeIfOpen(m_wake[1]);
        throw;
    }
    m_thread = std::thread([this] { run(); });
    stmLog().LogInfo() << "state requests taken at" << m_path;
}

RequestSocketServer::~RequestSocketServer()
{
    m_stopping = true;
    const char wake = 1;
    (void)!::write(m_wake[1], &wake, 1);
    m_thread.join();
    StateManagerCore::instance().detachManager();
    ::unlink(m_path.c_str());
    closeIfOpen(m_listener);
    closeIfOpen(m_wake[0]);
    closeIfOpen(m_wake[1]);
}

void RequestSocketServer::run()
{
    while (!m_stopping) {
        pollfd ready[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            stmLog().LogError() << "request socket fails:" << std::strerror(errno);
            return;
        }
        if (m_stopping || (ready[1].revents & POLLIN) != 0) {
            return;
        }
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        serve(connection);
        ::close(connection);
    }
}

void RequestSocketServer::serve(int connection)
{
    if (!peerIsOwner(connection)) {
        stmLog().LogWarn() << "state request refused: the peer is not the owner of the process";
        writeLine(connection, kRefusedPeerText);
        return;
    }
    std::string request;
    if (!readRequest(connection, request)) {
        writeLine(connection, kRefusedStateText);
        return;
    }
    writeLine(connection, answer(request));
}

std::string RequestSocketServer::answer(const std::string& request)
{
    bool known = false;
    for (const char* state : kStates) {
        known = known || request == state;
    }
    if (!known) {
        stmLog().LogWarn() << "state request refused: only kOn and kPrepSD are taken";
        return kRefusedStateText;
    }
    const std::uint32_t sequenceNumber = m_nextSequenceNumber++;
    StateManagerCore& core = StateManagerCore::instance();
    if (!core.send(m_instance, sequenceNumber, request)) {
        return kNoClientText;
    }
    const auto deadline = std::chrono::steady_clock::now() + m_confirmationLimit;
    while (!m_stopping && std::chrono::steady_clock::now() < deadline) {
        if (const auto confirmation = core.waitForConfirmation(m_instance, sequenceNumber, kStopCheck)) {
            return std::string(kConfirmedText) + " " + confirmation->state + " seq " +
                   std::to_string(sequenceNumber) + " result " + std::to_string(confirmation->result);
        }
    }
    return std::string(kTimeoutText) + " of " + request + " seq " + std::to_string(sequenceNumber);
}

}  // namespace detail

std::string sendStateRequest(const std::string& path, const std::string& state, std::chrono::milliseconds limit)
{
    const sockaddr_un address = detail::socketAddress(path);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        detail::fail("cannot make a socket");
    }
    std::string reply;
    try {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            detail::fail("cannot reach the request socket " + path);
        }
        detail::writeLine(fd, state);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char buffer[256];
        while (reply.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                errno = ETIMEDOUT;
                detail::fail("no answer from the request socket " + path);
            }
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            reply.append(buffer, static_cast<std::size_t>(got));
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    const std::size_t end = reply.find('\n');
    return end == std::string::npos ? reply : reply.substr(0, end);
}

}  // namespace ara::stm
