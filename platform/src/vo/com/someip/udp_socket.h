// A UDP socket bound to one IPv4 address (127.0.0.1 unless the deployment names another), with
// sends to an address and port and receives that wait at most a given time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sockaddr_in;

namespace vo::com::someip {

struct Udp_peer {
    std::uint32_t address = 0;  ///< IPv4 in host order
    std::uint16_t port = 0;

    friend bool operator==(const Udp_peer& a, const Udp_peer& b) { return a.address == b.address && a.port == b.port; }
    friend bool operator<(const Udp_peer& a, const Udp_peer& b)
    {
        return a.address != b.address ? a.address < b.address : a.port < b.port;
    }
    std::string text() const;
};

/// Reads a dotted IPv4 address; nullopt when it is not one.
std::optional<std::uint32_t> parse_ipv4(const std::string& text);
/// The socket address of a peer, and back.
sockaddr_in socket_address(const Udp_peer& peer);
Udp_peer peer_of(const sockaddr_in& address);

class Udp_socket {
public:
    /// Binds to `address`:`port` (0: the kernel chooses); throws std::system_error.
    Udp_socket(const std::string& address, std::uint16_t port);
    ~Udp_socket();
    Udp_socket(const Udp_socket&) = delete;
    Udp_socket& operator=(const Udp_socket&) = delete;

    Udp_peer local() const noexcept { return m_local; }
    int descriptor() const noexcept { return m_fd; }

    /// Sends one datagram; false when the system refuses it.
    bool send_to(const Udp_peer& peer, const std::uint8_t* data, std::size_t size) const;
    bool send_to(const Udp_peer& peer, const std::vector<std::uint8_t>& data) const
    {
        return send_to(peer, data.data(), data.size());
    }
    /// Receives one datagram, waiting at most `wait`; nullopt when none came.
    std::optional<std::pair<Udp_peer, std::vector<std::uint8_t>>> receive(std::chrono::milliseconds wait) const;

private:
    int m_fd = -1;
    Udp_peer m_local;
};

}  // namespace vo::com::someip
