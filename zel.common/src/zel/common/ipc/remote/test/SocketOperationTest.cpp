/*
 * Opens real sockets through SocketOperation, on paths in /tmp and on the loopback address, and
 * checks them with getsockname and connecting clients. The open() call returns a descriptor that
 * the caller has to close, or -1 on failure. After a Bind the caller itself has to call listen
 * before a client can connect.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "zel/common/ipc/remote/SocketOperation.h"

using namespace zel::common::ipc::posix;

namespace {

std::string localPath(const char* tag) {
    return "/tmp/zelrm-" + std::to_string(::getpid()) + "-" + tag;
}

// Port "0" lets the system choose a free port, so the number has to be read back from the socket.
// The sockaddr_storage has room for either address family, and the port is turned from network to
// host byte order.
uint16_t boundPort(int s) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

}  // namespace

TEST(SocketOperation, LocalPathBindsAndConnects) {
    const std::string path = localPath("a");
    ::unlink(path.c_str());
    const int server = SocketOperation::Bind().open(path.c_str(), "0");
    ASSERT_GE(server, 0);
    ASSERT_EQ(::listen(server, 5), 0);
    // The listen backlog lets the connect complete before accept runs, so one thread can play both
    // sides.
    const int client = SocketOperation::Connect().open(path.c_str(), "0");
    ASSERT_GE(client, 0);
    const int accepted = ::accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_TRUE(peerIsSameUser(accepted));
    EXPECT_TRUE(setNoDelay(accepted));  // nothing to do on a local socket
    ::close(accepted);
    ::close(client);
    ::close(server);
    ::unlink(path.c_str());
}

TEST(SocketOperation, LongLocalPathIsCutTo107Characters) {
    // The path has 5 + 150 = 155 characters, but sun_path has 108 bytes on Linux and one is needed
    // for the closing zero, which leaves 107.
    std::string path = "/tmp/" + std::string(150, 'x');
    const std::string cut = path.substr(0, SocketOperation::kMaxLocalPath);
    ::unlink(cut.c_str());
    const int server = SocketOperation::Bind().open(path.c_str(), "0");
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(std::string(address.sun_path), cut);
    ::close(server);
    ::unlink(cut.c_str());
}

TEST(SocketOperation, EmptyHostMeansLoopback) {
    const int server = SocketOperation::Bind().open("", "0");
    ASSERT_GE(server, 0);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    if (address.ss_family == AF_INET) {
        EXPECT_EQ(ntohl(reinterpret_cast<sockaddr_in*>(&address)->sin_addr.s_addr), INADDR_LOOPBACK);
    } else {
        ASSERT_EQ(address.ss_family, AF_INET6);
        EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr));
    }
    ASSERT_EQ(::listen(server, 5), 0);
    const std::string port = std::to_string(boundPort(server));
    const int client = SocketOperation::Connect().open("", port.c_str());
    EXPECT_GE(client, 0);
    ::close(client);
    ::close(server);
}

TEST(SocketOperation, NobodyListeningFails) {
    const std::string path = localPath("none");
    ::unlink(path.c_str());
    EXPECT_EQ(SocketOperation::Connect().open(path.c_str(), "0"), -1);
    // The .invalid domain is reserved and does not resolve, so this fails at the name lookup,
    // while the path above fails at connecting.
    EXPECT_EQ(SocketOperation::Connect().open("no.such.host.invalid", "1"), -1);
}
