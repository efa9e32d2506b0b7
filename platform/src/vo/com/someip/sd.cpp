#include "vo/com/someip/sd.h"

#include "vo/com/someip/wire.h"

#include <algorithm>

namespace vo::com::someip::sd {
namespace {

constexpr std::size_t kFixedPart = 12;  // flags, reserved, entries length, options length
constexpr std::uint16_t kIpv4EndpointLength = 9;
constexpr std::size_t kMaxOptionsPerEntry = 15;

struct Option {
    bool is_endpoint = false;
    Endpoint endpoint;
};

Fault read_options(const std::uint8_t* p, std::size_t size, std::vector<Option>& options)
{
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 3) {
            return Fault::kSdOptionsPastArray;
        }
        const std::uint16_t length = wire::read16(p + at);
        const std::uint8_t type = p[at + 2];
        if (size - at - 3 < length) {
            return Fault::kSdOptionsPastArray;
        }
        Option option;
        if (type == kOptionIpv4Endpoint) {
            if (length != kIpv4EndpointLength) {
                return Fault::kSdBadOption;
            }
            const std::uint8_t* o = p + at + 4;  // past length, type and the reserved byte
            option.is_endpoint = true;
            option.endpoint.address = wire::read32(o);
            option.endpoint.protocol = o[5];
            option.endpoint.port = wire::read16(o + 6);
        }
        options.push_back(option);
        at += 3 + std::size_t{length};
    }
    return Fault::kNone;
}

Fault attach(const std::vector<Option>& options, unsigned first, unsigned count, Entry& entry)
{
    if (count == 0) {
        return Fault::kNone;
    }
    if (first + count > options.size()) {
        return Fault::kSdOptionMissing;
    }
    for (unsigned i = first; i < first + count; ++i) {
        if (options[i].is_endpoint) {
            entry.endpoints.push_back(options[i].endpoint);
        }
    }
    return Fault::kNone;
}

}  // namespace

Fault parse(const std::uint8_t* p, std::size_t size, Message& out)
{
    out = Message{};
    if (size < kFixedPart) {
        return Fault::kSdTooShort;
    }
    out.flags = p[0];
    const std::uint32_t entries_length = wire::read32(p + 4);
    if (entries_length % kEntrySize != 0 || entries_length > size - kFixedPart) {
        return Fault::kSdEntriesPastArray;
    }
    const std::uint8_t* entries = p + 8;
    const std::size_t options_at = 8 + std::size_t{entries_length};
    const std::uint32_t options_length = wire::read32(p + options_at);
    if (options_length > size - options_at - 4) {
        return Fault::kSdOptionsPastArray;
    }
    std::vector<Option> options;
    if (const Fault fault = read_options(p + options_at + 4, options_length, options); fault != Fault::kNone) {
        return fault;
    }
    for (std::size_t at = 0; at < entries_length; at += kEntrySize) {
        const std::uint8_t* e = entries + at;
        Entry entry;
        entry.type = e[0];
        entry.service = wire::read16(e + 4);
        entry.instance = wire::read16(e + 6);
        entry.major = e[8];
        entry.ttl = wire::read24(e + 9);
        if (entry.is_service_entry()) {
            entry.minor = wire::read32(e + 12);
        } else {
            entry.minor = 0xFFFFFFFF;
            entry.counter = e[13] & 0x0F;
            entry.eventgroup = wire::read16(e + 14);
        }
        if (Fault f = attach(options, e[1], e[3] >> 4, entry); f != Fault::kNone) {
            return f;
        }
        if (Fault f = attach(options, e[2], e[3] & 0x0F, entry); f != Fault::kNone) {
            return f;
        }
        out.entries.push_back(std::move(entry));
    }
    return Fault::kNone;
}

std::vector<std::uint8_t> write(const Message& message)
{
    std::vector<std::uint8_t> entries;
    std::vector<std::uint8_t> options;
    std::size_t option_count = 0;
    for (const Entry& entry : message.entries) {
        // Up to two runs of options an entry, each of at most 15 and starting below 256.
        const std::size_t first_run = option_count <= 0xFF ? std::min(entry.endpoints.size(), kMaxOptionsPerEntry) : 0;
        const std::size_t second_at = option_count + first_run;
        const std::size_t second_run =
            second_at <= 0xFF ? std::min(entry.endpoints.size() - first_run, kMaxOptionsPerEntry) : 0;
        wire::put8(entries, entry.type);
        wire::put8(entries, first_run > 0 ? static_cast<std::uint8_t>(option_count) : 0);
        wire::put8(entries, second_run > 0 ? static_cast<std::uint8_t>(second_at) : 0);
        wire::put8(entries, static_cast<std::uint8_t>((first_run << 4) | second_run));
        wire::put16(entries, entry.service);
        wire::put16(entries, entry.instance);
        wire::put8(entries, entry.major);
        wire::put24(entries, entry.ttl & 0xFFFFFF);
        if (entry.is_service_entry()) {
            wire::put32(entries, entry.minor);
        } else {
            wire::put8(entries, 0);
            wire::put8(entries, entry.counter & 0x0F);
            wire::put16(entries, entry.eventgroup);
        }
        for (std::size_t i = 0; i < first_run + second_run; ++i) {
            const Endpoint& endpoint = entry.endpoints[i];
            wire::put16(options, kIpv4EndpointLength);
            wire::put8(options, kOptionIpv4Endpoint);
            wire::put8(options, 0);
            wire::put32(options, endpoint.address);
            wire::put8(options, 0);
            wire::put8(options, endpoint.protocol);
            wire::put16(options, endpoint.port);
        }
        option_count += first_run + second_run;
    }
    std::vector<std::uint8_t> out;
    out.reserve(kFixedPart + entries.size() + options.size());
    wire::put8(out, message.flags);
    wire::put24(out, 0);
    wire::put32(out, static_cast<std::uint32_t>(entries.size()));
    out.insert(out.end(), entries.begin(), entries.end());
    wire::put32(out, static_cast<std::uint32_t>(options.size()));
    out.insert(out.end(), options.begin(), options.end());
    return out;
}

Header header(std::uint16_t session)
{
    Header h;
    h.service = kService;
    h.method = kMethod;
    h.client = 0;
    h.session = session;
    h.interface_version = 1;
    h.message_type = static_cast<std::uint8_t>(Message_type::kNotification);
    return h;
}

}  // namespace vo::com::someip::sd
