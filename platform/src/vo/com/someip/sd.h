// SOME/IP service discovery messages (service 0xFFFF, method 0x8100): entries for finding,
// offering and subscribing, with IPv4 endpoint options; their payload codec.
#pragma once

#include "vo/com/someip/fault.h"
#include "vo/com/someip/header.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vo::com::someip::sd {

constexpr std::uint16_t kService = 0xFFFF;
constexpr std::uint16_t kMethod = 0x8100;
constexpr std::uint8_t kFlagReboot = 0x80;
constexpr std::uint8_t kFlagUnicast = 0x40;
constexpr std::uint16_t kAnyInstance = 0xFFFF;
constexpr std::uint32_t kTtlForever = 0xFFFFFF;
constexpr std::uint8_t kOptionIpv4Endpoint = 0x04;
constexpr std::uint8_t kProtocolTcp = 0x06;
constexpr std::uint8_t kProtocolUdp = 0x11;
constexpr std::size_t kEntrySize = 16;

/// Entry types; a StopOffer is an Offer with TTL 0, a Nack an Ack with TTL 0, an unsubscription a
/// Subscribe with TTL 0.
enum Entry_type : std::uint8_t {
    kFindService = 0x00,
    kOfferService = 0x01,
    kSubscribeEventgroup = 0x06,
    kSubscribeEventgroupAck = 0x07,
};

struct Endpoint {
    std::uint32_t address = 0;  ///< IPv4 address in host order
    std::uint8_t protocol = kProtocolUdp;
    std::uint16_t port = 0;

    friend bool operator==(const Endpoint& a, const Endpoint& b)
    {
        return a.address == b.address && a.protocol == b.protocol && a.port == b.port;
    }
};

struct Entry {
    std::uint8_t type = kFindService;
    std::uint16_t service = 0;
    std::uint16_t instance = kAnyInstance;
    std::uint8_t major = 0xFF;
    std::uint32_t ttl = 0;  ///< seconds, 24 bits
    std::uint32_t minor = 0xFFFFFFFF;  ///< service entries
    std::uint16_t eventgroup = 0;  ///< eventgroup entries
    std::uint8_t counter = 0;  ///< eventgroup entries
    std::vector<Endpoint> endpoints;  ///< the IPv4 endpoint options the entry names

    bool is_service_entry() const noexcept { return type < kSubscribeEventgroup; }
    friend bool operator==(const Entry& a, const Entry& b)
    {
        return a.type == b.type && a.service == b.service && a.instance == b.instance && a.major == b.major &&
               a.ttl == b.ttl && a.minor == b.minor && a.eventgroup == b.eventgroup && a.counter == b.counter &&
               a.endpoints == b.endpoints;
    }
};

struct Message {
    std::uint8_t flags = kFlagUnicast;
    std::vector<Entry> entries;
};

/// Reads an SD payload (the bytes after the SOME/IP header); the fault says what is wrong.
Fault parse(const std::uint8_t* payload, std::size_t size, Message& out);
/// Writes an SD payload; each entry's endpoints become options it names (at most 30 an entry,
/// while fewer than 256 options come before them).
std::vector<std::uint8_t> write(const Message& message);
/// The SD header for a message with this session id.
Header header(std::uint16_t session);

}  // namespace vo::com::someip::sd
