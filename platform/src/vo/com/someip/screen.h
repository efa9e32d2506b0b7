// Checks received SOME/IP messages against the services a transport knows: each bad message is
// refused with its fault (counted and logged), and a bad request gets one ERROR reply.
#pragma once

#include "vo/com/someip/fault.h"
#include "vo/com/someip/framing.h"
#include "vo/com/someip/header.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vo::com::someip {

/// What a receiver knows of one service id.
struct Known_service {
    std::uint8_t major = 0;
    std::set<std::uint16_t> methods;
    std::set<std::uint16_t> events;
};
using Service_table = std::map<std::uint16_t, Known_service>;

/// Which side of a connection receives: a provider takes requests, a consumer takes notifications
/// and replies.
enum class Role { kProvider, kConsumer };

/// The fault of one message of a known length, or kNone.
Fault check_message(const Header& header, const Service_table& services, Role role);

/// The ERROR reply to `request` with return code `code` and no payload.
std::vector<std::uint8_t> make_error_reply(const Header& request, std::uint8_t code);

/// What a received buffer gives: the messages to deliver and the ERROR replies to send back.
struct Screened {
    std::vector<Message_view> accepted;
    std::vector<std::vector<std::uint8_t>> replies;
};

/// Refuses one message: counts and logs the fault; a request gets its ERROR reply in `out`.
void refuse(const Header* header, Fault fault, const std::string& peer, Fault_counters& counters, Screened& out);

/// Splits and checks one UDP datagram from `peer`.
Screened screen_datagram(const std::uint8_t* data, std::size_t size, std::size_t limit,
                         const Service_table& services, Role role, const std::string& peer,
                         Fault_counters& counters);

/// Checks one whole message (as a TCP framer gives it) from `peer`.
Screened screen_message(const std::vector<std::uint8_t>& message, const Service_table& services, Role role,
                        const std::string& peer, Fault_counters& counters);

}  // namespace vo::com::someip
