#include "vo/com/someip/header.h"

#include "vo/com/someip/wire.h"

namespace vo::com::someip {

bool is_known_type(std::uint8_t type) noexcept
{
    switch (static_cast<Message_type>(type)) {
    case Message_type::kRequest:
    case Message_type::kRequestNoReturn:
    case Message_type::kNotification:
    case Message_type::kResponse:
    case Message_type::kError:
        return true;
    }
    return false;
}

Header read_header(const std::uint8_t* p) noexcept
{
    Header h;
    h.service = wire::read16(p);
    h.method = wire::read16(p + 2);
    h.length = wire::read32(p + 4);
    h.client = wire::read16(p + 8);
    h.session = wire::read16(p + 10);
    h.protocol_version = p[12];
    h.interface_version = p[13];
    h.message_type = p[14];
    h.return_code = p[15];
    return h;
}

void write_header(std::vector<std::uint8_t>& out, Header h, std::size_t payload_size)
{
    wire::put16(out, h.service);
    wire::put16(out, h.method);
    wire::put32(out, static_cast<std::uint32_t>(payload_size + kLengthCountedHeader));
    wire::put16(out, h.client);
    wire::put16(out, h.session);
    wire::put8(out, h.protocol_version);
    wire::put8(out, h.interface_version);
    wire::put8(out, h.message_type);
    wire::put8(out, h.return_code);
}

std::vector<std::uint8_t> make_message(const Header& header, const std::uint8_t* payload, std::size_t size)
{
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + size);
    write_header(out, header, size);
    out.insert(out.end(), payload, payload + size);
    return out;
}

}  // namespace vo::com::someip
