/*
 * Cuts received bytes into SOME/IP messages, by one walk over a datagram or, for a TCP stream,
 * through a buffer that keeps an unfinished message between calls of feed. The Length field counts
 * what follows the first 8 bytes, so a whole message is Length + 8. A fault in the stream empties
 * the buffer, because without a sound length the start of the next message cannot be found.
 */
#include "vo/com/someip/framing.h"

#include "vo/com/someip/wire.h"

#include <algorithm>

namespace vo::com::someip {

// The limit is tested before the data at hand, so a message both too large and cut short counts as
// over the limit.
Fault check_length(const Header& header, std::size_t available, std::size_t limit) noexcept
{
    if (header.length < kLengthCountedHeader) {
        return Fault::kLengthPastData;
    }
    if (header.message_size() > limit) {
        return Fault::kOverLimit;
    }
    if (header.message_size() > available) {
        return Fault::kLengthPastData;
    }
    return Fault::kNone;
}

Split_result split_datagram(const std::uint8_t* data, std::size_t size, std::size_t limit)
{
    Split_result result;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t left = size - at;
        if (left < kHeaderSize) {
            result.fault = Fault::kShorterThanHeader;
            return result;
        }
        const Header header = read_header(data + at);
        const Fault fault = check_length(header, left, limit);
        if (fault != Fault::kNone) {
            // Messages split off before the fault stay in the result.
            result.fault = fault;
            result.faulty_header = header;
            return result;
        }
        result.messages.push_back({header, data + at + kHeaderSize, header.payload_size()});
        at += header.message_size();
    }
    return result;
}

namespace {

/// A buffer whose capacity passes this after its message is whole is freed rather than kept.
constexpr std::size_t kKeptCapacity = 64 * 1024;

}  // namespace

// Tells whether feed can get further without new bytes: either a whole message is there, or a bad
// length that feed will report.
bool Tcp_framer::ready() const noexcept
{
    if (m_buffer.size() < 8) {
        return false;
    }
    const std::uint32_t length = wire::read32(m_buffer.data() + 4);
    const std::size_t whole = std::size_t{length} + 8;
    return length < kLengthCountedHeader || whole > m_limits.of(wire::read16(m_buffer.data() + 2)) ||
           m_buffer.size() >= whole;
}

Fault Tcp_framer::feed(const std::uint8_t* data, std::size_t size, std::vector<std::vector<std::uint8_t>>& messages,
                       std::size_t max_messages)
{
    if (size > 0) {
        m_buffer.insert(m_buffer.end(), data, data + size);
    }
    std::size_t at = 0;
    std::size_t taken = 0;
    Fault fault = Fault::kNone;
    // Whole messages beyond max_messages stay in the buffer, and a later feed with size 0 takes
    // them.
    while (m_buffer.size() - at >= 8 && taken < max_messages) {
        const std::uint16_t id = wire::read16(m_buffer.data() + at + 2);
        const std::uint32_t length = wire::read32(m_buffer.data() + at + 4);
        const std::size_t whole = std::size_t{length} + 8;
        if (length < kLengthCountedHeader) {
            fault = Fault::kLengthPastData;
            break;
        }
        if (whole > m_limits.of(id)) {
            fault = Fault::kOverLimit;
            break;
        }
        if (m_buffer.size() - at < whole) {
            break;
        }
        const auto first = m_buffer.begin() + static_cast<std::ptrdiff_t>(at);
        messages.emplace_back(first, first + static_cast<std::ptrdiff_t>(whole));
        at += whole;
        ++taken;
    }
    if (fault != Fault::kNone) {
        reset();
        return fault;
    }
    // Erased once for all messages taken, so the remaining bytes move a single time.
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(at));
    if (m_buffer.empty() && m_buffer.capacity() > kKeptCapacity) {
        std::vector<std::uint8_t>().swap(m_buffer);
    } else if (m_buffer.size() >= 8) {
        // The rest of the message that has begun, in one allocation of its own size.
        m_buffer.reserve(std::size_t{wire::read32(m_buffer.data() + 4)} + 8);
    }
    if (!charge()) {
        reset();
        return Fault::kBuffersFull;
    }
    return Fault::kNone;
}

// Settles only the difference with the budget: going from 300 to 500 bytes takes 200, going on to
// 100 gives back 400. After a refusal m_charged is unchanged, so reset returns exactly what was
// taken.
bool Tcp_framer::charge()
{
    if (!m_budget) {
        return true;
    }
    const std::size_t held = m_buffer.size();
    if (held > m_charged) {
        if (!m_budget->take(held - m_charged)) {
            return false;
        }
    } else {
        m_budget->give_back(m_charged - held);
    }
    m_charged = held;
    return true;
}

void Tcp_framer::reset()
{
    std::vector<std::uint8_t>().swap(m_buffer);
    if (m_budget) {
        m_budget->give_back(m_charged);
    }
    m_charged = 0;
}

}  // namespace vo::com::someip
