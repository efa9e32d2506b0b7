// The 16-byte SOME/IP message header: its fields, message types and return codes, and its codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vo::com::someip {

constexpr std::size_t kHeaderSize = 16;
/// Bytes of the header that the length field counts (request id up to return code).
constexpr std::uint32_t kLengthCountedHeader = 8;
constexpr std::uint8_t kProtocolVersion = 1;
/// Default limit of one message (header included), 1 MiB.
constexpr std::size_t kDefaultMessageLimit = 1024 * 1024;

enum class Message_type : std::uint8_t {
    kRequest = 0x00,
    kRequestNoReturn = 0x01,
    kNotification = 0x02,
    kResponse = 0x80,
    kError = 0x81,
};

/// Return codes on the wire.
enum Return_code : std::uint8_t {
    E_OK = 0x00,
    E_NOT_OK = 0x01,
    E_UNKNOWN_SERVICE = 0x02,
    E_UNKNOWN_METHOD = 0x03,
    E_NOT_READY = 0x04,
    E_NOT_REACHABLE = 0x05,
    E_TIMEOUT = 0x06,
    E_WRONG_PROTOCOL_VERSION = 0x07,
    E_WRONG_INTERFACE_VERSION = 0x08,
    E_MALFORMED_MESSAGE = 0x09,
    E_WRONG_MESSAGE_TYPE = 0x0A,
};

struct Header {
    std::uint16_t service = 0;
    std::uint16_t method = 0;  ///< method or event id
    std::uint32_t length = kLengthCountedHeader;  ///< bytes after the length field
    std::uint16_t client = 0;
    std::uint16_t session = 0;
    std::uint8_t protocol_version = kProtocolVersion;
    std::uint8_t interface_version = 0;
    std::uint8_t message_type = static_cast<std::uint8_t>(Message_type::kNotification);
    std::uint8_t return_code = E_OK;

    Message_type type() const noexcept { return static_cast<Message_type>(message_type); }
    /// Whole message size the length field gives (header included).
    std::size_t message_size() const noexcept { return std::size_t{length} + 8; }
    std::size_t payload_size() const noexcept { return length >= kLengthCountedHeader ? length - kLengthCountedHeader : 0; }
};

/// True for a type this transport knows.
bool is_known_type(std::uint8_t type) noexcept;
/// True when the type asks for a reply.
inline bool wants_reply(const Header& h) noexcept { return h.type() == Message_type::kRequest; }

/// Reads the header at `data` (at least kHeaderSize bytes), without any check.
Header read_header(const std::uint8_t* data) noexcept;
/// Appends the header with `length` set from `payload_size`.
void write_header(std::vector<std::uint8_t>& out, Header header, std::size_t payload_size);
/// One whole message: the header (length set) and the payload.
std::vector<std::uint8_t> make_message(const Header& header, const std::uint8_t* payload, std::size_t size);
inline std::vector<std::uint8_t> make_message(const Header& header, const std::vector<std::uint8_t>& payload)
{
    return make_message(header, payload.data(), payload.size());
}

/// Session ids 1 to 0xFFFF; after 0xFFFF comes 1 again.
class Session_counter {
public:
    std::uint16_t next() noexcept
    {
        m_last = m_last == 0xFFFF ? 1 : static_cast<std::uint16_t>(m_last + 1);
        return m_last;
    }

private:
    std::uint16_t m_last = 0;
};

}  // namespace vo::com::someip
