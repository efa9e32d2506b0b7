// Cutting received bytes into SOME/IP messages: a UDP datagram holds one or more messages back to
// back; a TCP stream is framed by the length fields.
#pragma once

#include "vo/com/someip/buffer_budget.h"
#include "vo/com/someip/fault.h"
#include "vo/com/someip/header.h"
#include "vo/com/someip/message_limits.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vo::com::someip {

/// One message inside a received buffer.
struct Message_view {
    Header header;
    const std::uint8_t* payload = nullptr;
    std::size_t payload_size = 0;
};

struct Split_result {
    std::vector<Message_view> messages;  ///< the whole messages before any fault
    Fault fault = Fault::kNone;  ///< the first fault; the bytes from there on are dropped
    std::optional<Header> faulty_header;  ///< the header of the faulty message, when it had one
};

/// Checks the length field of a header read from a buffer with `available` bytes from its start.
Fault check_length(const Header& header, std::size_t available, std::size_t limit) noexcept;

/// Splits a datagram into its messages; `limit` caps one message (header included).
Split_result split_datagram(const std::uint8_t* data, std::size_t size, std::size_t limit);

/// Frames a TCP byte stream. After a fault the stream cannot be resynchronised: the connection is
/// to be reset (and the framer with it). Between feeds it holds at most one message not yet whole,
/// within that message's limit, and its bytes are taken from `budget` when one is given; the memory
/// of a large message goes back once it is whole.
class Tcp_framer {
public:
    explicit Tcp_framer(Message_limits limits, Buffer_budget* budget = nullptr)
        : m_limits(std::move(limits)), m_budget(budget)
    {
    }
    ~Tcp_framer() { reset(); }
    Tcp_framer(const Tcp_framer&) = delete;
    Tcp_framer& operator=(const Tcp_framer&) = delete;

    /// Appends received bytes and moves whole messages (header and payload) to `messages`, at most
    /// `max_messages`; whole messages past that stay buffered for the next call, which may feed
    /// nothing. Returns the fault that ends the stream, if any.
    Fault feed(const std::uint8_t* data, std::size_t size, std::vector<std::vector<std::uint8_t>>& messages,
               std::size_t max_messages = SIZE_MAX);
    std::size_t buffered() const noexcept { return m_buffer.size(); }
    /// True when a whole message is buffered (or a fault that a feed would report).
    bool ready() const noexcept;
    /// Drops what is buffered and gives its memory and its share of the budget back.
    void reset();

private:
    /// Charges the budget with what is buffered now; false when the budget has no room for it.
    bool charge();

    const Message_limits m_limits;
    Buffer_budget* const m_budget;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_charged = 0;
};

}  // namespace vo::com::someip
