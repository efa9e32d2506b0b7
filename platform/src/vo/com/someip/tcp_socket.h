// TCP sockets on one IPv4 address: a listener that accepts connections and a connection that
// sends whole messages and frames what it receives by the SOME/IP length fields.
#pragma once

#include "vo/com/someip/framing.h"
#include "vo/com/someip/udp_socket.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vo::com::someip {

class Tcp_connection {
public:
    /// Connects to `peer` from `address` (port chosen by the kernel); throws std::system_error.
    Tcp_connection(const std::string& address, const Udp_peer& peer, Message_limits limits);
    /// Takes an accepted descriptor; what it buffers is taken from `budget` when one is given.
    Tcp_connection(int fd, Message_limits limits, Buffer_budget* budget = nullptr);
    ~Tcp_connection();
    Tcp_connection(const Tcp_connection&) = delete;
    Tcp_connection& operator=(const Tcp_connection&) = delete;

    Udp_peer local() const noexcept { return m_local; }
    Udp_peer remote() const noexcept { return m_remote; }
    int descriptor() const noexcept { return m_fd; }

    /// Sends one whole message; thread-safe. False when the connection is gone.
    bool send(const std::vector<std::uint8_t>& message);

    enum class Read_result { kOpen, kClosed, kFault };
    /// Reads what is there and moves each whole message to `messages`; kFault (with `fault`) means
    /// the stream cannot go on and is to be reset, kClosed that the peer closed it.
    Read_result read(std::vector<std::vector<std::uint8_t>>& messages, Fault& fault);
    /// Ends the connection with a reset instead of an orderly close; thread-safe.
    void reset();
    /// Bytes of a message not yet whole that the connection holds.
    std::size_t buffered() const noexcept { return m_framer.buffered(); }

private:
    void describe();

    int m_fd = -1;
    Udp_peer m_local;
    Udp_peer m_remote;
    Tcp_framer m_framer;
    std::mutex m_send;
};

class Tcp_listener {
public:
    /// Listens on `address`:`port` (0: the kernel chooses); throws std::system_error.
    Tcp_listener(const std::string& address, std::uint16_t port);
    ~Tcp_listener();
    Tcp_listener(const Tcp_listener&) = delete;
    Tcp_listener& operator=(const Tcp_listener&) = delete;

    Udp_peer local() const noexcept { return m_local; }
    int descriptor() const noexcept { return m_fd; }
    /// Accepts every connection waiting; never blocks.
    std::vector<std::shared_ptr<Tcp_connection>> accept_all(const Message_limits& limits, Buffer_budget* budget = nullptr);

private:
    int m_fd = -1;
    Udp_peer m_local;
};

}  // namespace vo::com::someip
