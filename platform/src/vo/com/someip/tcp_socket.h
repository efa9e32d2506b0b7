// TCP sockets on one IPv4 address: a listener that accepts connections and a connection that
// sends whole messages (waiting for the socket, or queued without waiting) and frames what it
// receives by the SOME/IP length fields.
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

    /// What waits to be sent at most, beside a message that has begun: a few of the largest
    /// messages the connection's limits allow, and this much at least.
    static constexpr std::size_t kMinBacklog = 256 * 1024;

    /// Sends one whole message, waiting up to 2 s for the socket to take it; thread-safe. False when
    /// the connection is gone. For a client with nothing else to do; not to be mixed with post().
    bool send(const std::vector<std::uint8_t>& message);
    /// Sends one whole message without waiting: what the socket does not take at once waits in the
    /// connection's backlog and goes out with flush(); thread-safe. A peer that does not read fills
    /// the backlog: the message that would pass its bound resets the connection instead
    /// (overflowed()). False when the connection is gone or overflowed.
    bool post(const std::vector<std::uint8_t>& message);
    /// Sends what the backlog holds, as far as the socket takes it; thread-safe. False when the
    /// connection is gone.
    bool flush();
    /// True while bytes wait in the backlog: the socket is to be watched for room.
    bool has_backlog() const;
    /// True once a full backlog has reset the connection.
    bool overflowed() const;

    enum class Read_result { kOpen, kClosed, kFault };
    /// Reads what is there and moves whole messages to `messages`, at most `max_messages`; whole
    /// messages past that stay for the next call, which then reads nothing new (ready()). kFault
    /// (with `fault`) means the stream cannot go on and is to be reset, kClosed that the peer
    /// closed it.
    Read_result read(std::vector<std::vector<std::uint8_t>>& messages, Fault& fault,
                     std::size_t max_messages = SIZE_MAX);
    /// True when a read would hand over a message without waiting for the socket.
    bool ready() const noexcept { return m_framer.ready(); }
    /// Ends the connection with a reset instead of an orderly close; thread-safe.
    void reset();
    /// Bytes of messages not yet handed over that the connection holds.
    std::size_t buffered() const noexcept { return m_framer.buffered(); }

private:
    void describe();
    /// Writes from the backlog without waiting; false when the connection failed.
    bool write_backlog_locked();
    /// Writes `data` from `sent` on as far as the socket takes it without waiting, moving `sent`;
    /// false when the connection failed.
    bool write_some(const std::uint8_t* data, std::size_t size, std::size_t& sent);

    int m_fd = -1;
    Udp_peer m_local;
    Udp_peer m_remote;
    Tcp_framer m_framer;
    const std::size_t m_backlogLimit;
    mutable std::mutex m_send;
    std::vector<std::uint8_t> m_backlog;  ///< bytes to send, from m_backlogAt on
    std::size_t m_backlogAt = 0;
    bool m_overflowed = false;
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
