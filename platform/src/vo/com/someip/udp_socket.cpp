/*
 * Wraps one bound IPv4 datagram socket for the transport. Addresses are kept in host order in
 * Udp_peer and turned to network order only in the conversions to and from sockaddr_in.
 * Construction either yields a bound socket with its real port or throws, while sending and
 * receiving report failure through their return values.
 */
#include "vo/com/someip/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vo::com::someip {
namespace {

// The length field of a UDP datagram has 16 bits, so no datagram can be cut off by a buffer of
// this size.
constexpr std::size_t kLargestDatagram = 65535;

// Reads errno, so it must be called straight after the failed call.
[[noreturn]] void system_failure(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

sockaddr_in socket_address(const Udp_peer& peer)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(peer.address);
    a.sin_port = htons(peer.port);
    return a;
}

Udp_peer peer_of(const sockaddr_in& address) { return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)}; }

std::string Udp_peer::text() const
{
    in_addr a{};
    a.s_addr = htonl(address);
    char buffer[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buffer, sizeof buffer);
    return std::string(buffer) + ":" + std::to_string(port);
}

std::optional<std::uint32_t> parse_ipv4(const std::string& text)
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) {
        return std::nullopt;
    }
    return ntohl(a.s_addr);
}

Udp_socket::Udp_socket(const std::string& address, std::uint16_t port)
{
    const auto ip = parse_ipv4(address);
    if (!ip) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), "UDP address " + address);
    }
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        system_failure("UDP socket");
    }
    sockaddr_in a = socket_address({*ip, port});
    socklen_t length = sizeof a;
    // getsockname overwrites the address with the bound one, which is how the port is learned when
    // 0 was asked for.
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        // Saved first because close may change errno. The descriptor is closed here because the
        // destructor does not run for an object whose constructor throws.
        const int error = errno;
        ::close(m_fd);
        throw std::system_error(error, std::generic_category(), "UDP bind " + address + ":" + std::to_string(port));
    }
    m_local = {*ip, ntohs(a.sin_port)};
}

Udp_socket::~Udp_socket() { ::close(m_fd); }

bool Udp_socket::send_to(const Udp_peer& peer, const std::uint8_t* data, std::size_t size) const
{
    const sockaddr_in a = socket_address(peer);
    return ::sendto(m_fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a) ==
           static_cast<ssize_t>(size);
}

std::optional<std::pair<Udp_peer, std::vector<std::uint8_t>>> Udp_socket::receive(std::chrono::milliseconds wait) const
{
    pollfd p{m_fd, POLLIN, 0};
    // A timeout and a failed poll, such as one interrupted by a signal, both count as nothing
    // received.
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0 || !(p.revents & POLLIN)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> buffer(kLargestDatagram);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // Even after poll the datagram may be gone, for example dropped for a bad checksum;
    // MSG_DONTWAIT then returns an error instead of blocking past the wait.
    const ssize_t got = ::recvfrom(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) {
        return std::nullopt;
    }
    // An empty datagram is valid and gives an empty vector, not nullopt.
    buffer.resize(static_cast<std::size_t>(got));
    return std::make_pair(peer_of(from), std::move(buffer));
}

}  // namespace vo::com::someip
