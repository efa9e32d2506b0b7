// What the transport reads off its deployment: the SD protocol code, the SD entries and the screen
// entry of a deployed service, whether a sender is one of a service's listed peers, which services
// take Offers from any port of their peers, which instances a watch filter names, and the period in
// which offers and subscriptions are renewed.
#pragma once

#include "vo/com/someip/deployment.h"
#include "vo/com/someip/screen.h"
#include "vo/com/someip/sd.h"
#include "vo/com/someip/udp_socket.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vo::com::someip {

inline bool names(const std::string& filter, const std::string& instance)
{
    return filter == "*" || filter == instance;
}

/// Whether `from` has one of the addresses the service takes offers and subscriptions from.
inline bool listed(const Service_deployment& d, const Udp_peer& from)
{
    const std::string text = from.text();
    const std::string address = text.substr(0, text.find(':'));
    if (d.peers.empty()) {
        return address == d.address;
    }
    return std::find(d.peers.begin(), d.peers.end(), address) != d.peers.end();
}

/// The services whose deployment names no provider SD port, as "interface instance": an Offer or
/// StopOffer of theirs counts from any port of a listed address.
inline std::vector<std::string> open_to_any_sd_port(const Deployment& d)
{
    std::vector<std::string> open;
    for (const Service_deployment& s : d.services) {
        if (s.provider_sd_port == 0) {
            open.push_back(s.interface + " " + s.instance);
        }
    }
    return open;
}

/// Offers and subscriptions are renewed well within their TTL.
inline std::chrono::milliseconds offer_period(const Deployment& d)
{
    return std::chrono::milliseconds(std::int64_t{d.offer_ttl} * 1000 / 3);
}

inline std::uint8_t protocol_code(const Service_deployment& d)
{
    return d.protocol == Protocol::kUdp ? sd::kProtocolUdp : sd::kProtocolTcp;
}

/// An SD entry of `type` for the deployed instance: its service, instance and major version and
/// `ttl`; the caller adds what the type needs beside.
inline sd::Entry entry_for(std::uint8_t type, const Service_deployment& d, std::uint32_t ttl)
{
    sd::Entry entry;
    entry.type = type;
    entry.service = d.service_id;
    entry.instance = d.instance_id;
    entry.major = d.major;
    entry.ttl = ttl;
    return entry;
}

inline Known_service known(const Service_deployment& d)
{
    Known_service k;
    k.major = d.major;
    k.methods.insert(d.method_ids.begin(), d.method_ids.end());
    k.events.insert(d.event_ids.begin(), d.event_ids.end());
    return k;
}

}  // namespace vo::com::someip
