#include "vo/com/someip/screen.h"

#include <cstdio>

namespace vo::com::someip {
namespace {

bool type_fits(Message_type type, Role role)
{
    switch (type) {
    case Message_type::kRequest:
    case Message_type::kRequestNoReturn:
        return role == Role::kProvider;
    case Message_type::kNotification:
    case Message_type::kResponse:
    case Message_type::kError:
        return role == Role::kConsumer;
    }
    return false;
}

std::string describe(const Header& h, const std::string& peer)
{
    char text[96];
    std::snprintf(text, sizeof text, "from %s: service 0x%04X, method 0x%04X, type 0x%02X, length %u", peer.c_str(),
                  h.service, h.method, h.message_type, static_cast<unsigned>(h.length));
    return text;
}

void check_and_accept(const Message_view& view, const Service_table& services, Role role, const std::string& peer,
                      Fault_counters& counters, Screened& out)
{
    const Fault fault = check_message(view.header, services, role);
    if (fault == Fault::kNone) {
        out.accepted.push_back(view);
    } else {
        refuse(&view.header, fault, peer, counters, out);
    }
}

}  // namespace

Fault check_message(const Header& h, const Service_table& services, Role role)
{
    if (h.protocol_version != kProtocolVersion) {
        return Fault::kProtocolVersion;
    }
    const auto service = services.find(h.service);
    if (service == services.end()) {
        return Fault::kUnknownService;
    }
    if (h.interface_version != service->second.major) {
        return Fault::kInterfaceVersion;
    }
    if (!is_known_type(h.message_type) || !type_fits(h.type(), role)) {
        return Fault::kMessageType;
    }
    const auto& ids = h.type() == Message_type::kNotification ? service->second.events : service->second.methods;
    if (ids.count(h.method) == 0) {
        return Fault::kUnknownMethod;
    }
    return Fault::kNone;
}

std::vector<std::uint8_t> make_error_reply(const Header& request, std::uint8_t code)
{
    Header reply = request;
    reply.protocol_version = kProtocolVersion;
    reply.message_type = static_cast<std::uint8_t>(Message_type::kError);
    reply.return_code = code;
    return make_message(reply, nullptr, 0);
}

void refuse(const Header* header, Fault fault, const std::string& peer, Fault_counters& counters, Screened& out)
{
    counters.record(fault, header ? describe(*header, peer) : "from " + peer);
    const auto& code = fault_info(fault).reply_code;
    if (header && code && wants_reply(*header)) {
        out.replies.push_back(make_error_reply(*header, *code));
    }
}

Screened screen_datagram(const std::uint8_t* data, std::size_t size, std::size_t limit,
                         const Service_table& services, Role role, const std::string& peer,
                         Fault_counters& counters)
{
    Screened out;
    Split_result split = split_datagram(data, size, limit);
    for (const Message_view& view : split.messages) {
        check_and_accept(view, services, role, peer, counters, out);
    }
    if (split.fault != Fault::kNone) {
        refuse(split.faulty_header ? &*split.faulty_header : nullptr, split.fault, peer, counters, out);
    }
    return out;
}

Screened screen_message(const std::vector<std::uint8_t>& message, const Service_table& services, Role role,
                        const std::string& peer, Fault_counters& counters)
{
    Screened out;
    const Header header = read_header(message.data());
    check_and_accept({header, message.data() + kHeaderSize, message.size() - kHeaderSize}, services, role, peer,
                     counters, out);
    return out;
}

}  // namespace vo::com::someip
