/*
 * Turns the JSON text of a deployment into checked structs and stops at the first fault with an
 * error that names its place. load_deployment reads a file of bounded size and hands its text to
 * parse_deployment, which walks the root and builds the nested parts through sd_endpoint and
 * service. These rest on small readers that check type and range before a value is narrowed, with
 * the place text growing on the way down. After parsing, find and limits only read the result.
 */
#include "vo/com/someip/deployment.h"

#include "vo/fs/whole_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <set>

namespace vo::com::someip {
namespace {

using nlohmann::json;

// Does not return, which the callers rely on: they go straight on to use the value just checked,
// as member does with its iterator.
[[noreturn]] void fail(const std::string& where, const std::string& what)
{
    throw Deployment_error("SOME/IP deployment: " + where + ": " + what);
}

const json& member(const json& object, const char* key, const std::string& where)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        fail(where, std::string("\"") + key + "\" missing");
    }
    return *it;
}

// The JSON library marks a whole number written without a minus sign as unsigned, so -1, 2.5 and a
// quoted "2" are refused by the type test, before get could convert them.
std::uint64_t number(const json& value, std::uint64_t max, const std::string& where)
{
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max) {
        fail(where, "not a whole number from 0 to " + std::to_string(max));
    }
    return value.get<std::uint64_t>();
}

// The fallback serves only an absent key; a key that is there with null or a number out of range
// still fails. The bound comes from T, so the cast loses nothing: for std::uint8_t, 255 passes and
// 256 fails.
template <typename T>
T field(const json& object, const char* key, const std::string& where, std::optional<T> fallback = std::nullopt)
{
    if (fallback && !object.contains(key)) {
        return *fallback;
    }
    return static_cast<T>(number(member(object, key, where), std::numeric_limits<T>::max(), where + "." + key));
}

std::string text(const json& object, const char* key, const std::string& where,
                 std::optional<std::string> fallback = std::nullopt)
{
    if (fallback && !object.contains(key)) {
        return *fallback;
    }
    const json& value = member(object, key, where);
    // An empty text is refused even where a fallback was given, since the fallback stands in only
    // for an absent key.
    if (!value.is_string() || value.get<std::string>().empty()) {
        fail(where + "." + key, "not a text");
    }
    return value.get<std::string>();
}

// Keeps the order of the list, because the position of an id is its event or method index. An
// absent key gives an empty list; repeated ids are kept as they stand.
std::vector<std::uint16_t> ids(const json& object, const char* key, const std::string& where)
{
    std::vector<std::uint16_t> out;
    if (!object.contains(key)) {
        return out;
    }
    const json& list = object.at(key);
    if (!list.is_array()) {
        fail(where + "." + key, "not a list");
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        out.push_back(static_cast<std::uint16_t>(number(list[i], 0xFFFF, where + "." + key + "[" + std::to_string(i) + "]")));
    }
    return out;
}

Sd_endpoint sd_endpoint(const json& object, const std::string& where)
{
    // Tested first because a lookup in something that is no object merely finds nothing, and the
    // error would then speak of a missing port.
    if (!object.is_object()) {
        fail(where, "not an object");
    }
    Sd_endpoint endpoint;
    endpoint.address = text(object, "address", where, std::string("127.0.0.1"));
    endpoint.port = field<std::uint16_t>(object, "port", where);
    return endpoint;
}

/// "message_limits": an object from method or event ids (decimal texts) of the service to limits.
std::map<std::uint16_t, std::size_t> limits_by_id(const json& object, const Service_deployment& s,
                                                  const std::string& where)
{
    std::map<std::uint16_t, std::size_t> out;
    if (!object.contains("message_limits")) {
        return out;
    }
    const json& limits = object.at("message_limits");
    const std::string place = where + ".message_limits";
    if (!limits.is_object()) {
        fail(place, "not an object");
    }
    for (const auto& [key, value] : limits.items()) {
        const std::string at = place + "." + key;
        // Keys of a JSON object are texts, so the id is converted here. Five digits at most keep
        // std::stoul from overflowing, and 0x10000 marks a key that is not a number, being one
        // past the largest id. "32769" becomes 0x8001, while "70000" converts but fails the range
        // test.
        const bool digits = !key.empty() && key.size() <= 5 &&
                            std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
        const unsigned long id = digits ? std::stoul(key) : 0x10000;
        const auto named = [&](const std::vector<std::uint16_t>& ids) {
            return std::find(ids.begin(), ids.end(), id) != ids.end();
        };
        if (id > 0xFFFF || !(named(s.method_ids) || named(s.event_ids))) {
            fail(at, "not a method or event id of the service");
        }
        const std::size_t limit = number(value, 0xFFFFFFFF, at);
        // A limit is compared with the whole message, header included, so a smaller one would let
        // no message through.
        if (limit < kHeaderSize) {
            fail(at, "smaller than the header");
        }
        out[static_cast<std::uint16_t>(id)] = limit;
    }
    return out;
}

Service_deployment service(const json& object, const std::string& where)
{
    if (!object.is_object()) {
        fail(where, "not an object");
    }
    Service_deployment s;
    s.interface = text(object, "interface", where);
    s.instance = text(object, "instance", where);
    s.service_id = field<std::uint16_t>(object, "service_id", where);
    s.instance_id = field<std::uint16_t>(object, "instance_id", where);
    s.major = field<std::uint8_t>(object, "major", where);
    s.minor = field<std::uint32_t>(object, "minor", where, 0u);
    const std::string protocol = text(object, "protocol", where);
    // The match is exact, so "TCP" in capitals is refused; once past this test, anything but "udp"
    // is TCP.
    if (protocol != "udp" && protocol != "tcp") {
        fail(where + ".protocol", "neither \"udp\" nor \"tcp\"");
    }
    s.protocol = protocol == "udp" ? Protocol::kUdp : Protocol::kTcp;
    s.address = text(object, "address", where, std::string("127.0.0.1"));
    s.port = field<std::uint16_t>(object, "port", where);
    s.event_ids = ids(object, "events", where);
    s.eventgroup = field<std::uint16_t>(object, "eventgroup", where, std::uint16_t{1});
    s.method_ids = ids(object, "methods", where);
    s.message_limit = field<std::uint32_t>(object, "message_limit", where, static_cast<std::uint32_t>(kDefaultMessageLimit));
    if (s.message_limit < kHeaderSize) {
        fail(where + ".message_limit", "smaller than the header");
    }
    // Has to follow the reading of events and methods, because the keys are checked against those
    // two lists in s.
    s.message_limits = limits_by_id(object, s, where);
    s.provider_sd_port = field<std::uint16_t>(object, "provider_sd_port", where, std::uint16_t{0});
    s.reply_time_limit = std::chrono::milliseconds(field<std::uint32_t>(object, "reply_time_limit_ms", where, 5000u));
    // Without the key, the provider's own address becomes the one peer. An empty list stays empty
    // here, and listed() in deployment_rules.h then falls back to that same address.
    if (object.contains("peers")) {
        const json& peers = object.at("peers");
        if (!peers.is_array()) {
            fail(where + ".peers", "not a list");
        }
        for (const json& peer : peers) {
            if (!peer.is_string()) {
                fail(where + ".peers", "not a list of texts");
            }
            s.peers.push_back(peer.get<std::string>());
        }
    } else {
        s.peers.push_back(s.address);
    }
    return s;
}

}  // namespace

// Gives each declared id an entry of its own. With methods 1 and 2, message_limit 1400 and a named
// limit of 4000 for id 1, the map holds 4000 for id 1 and 1400 for id 2, and the largest is 4000.
Message_limits Service_deployment::limits() const
{
    std::map<std::uint16_t, std::size_t> by_id;
    for (const auto* ids : {&method_ids, &event_ids}) {
        for (const std::uint16_t id : *ids) {
            const auto named = message_limits.find(id);
            by_id[id] = named == message_limits.end() ? message_limit : named->second;
        }
    }
    // Starting from 0 lets message_limit count only if some id uses it: when all ids have a named
    // limit of 100, the largest is 100 and not 1400. With no ids at all, message_limit is the only
    // bound there is.
    std::size_t largest = by_id.empty() ? message_limit : 0;
    for (const auto& [id, limit] : by_id) {
        largest = std::max(largest, limit);
    }
    return {largest, std::move(by_id)};
}

// The pointer leads into services, so it is good only while that vector is neither changed nor
// destroyed.
const Service_deployment* Deployment::find(const std::string& interface, const std::string& instance) const
{
    for (const Service_deployment& s : services) {
        if (s.interface == interface && s.instance == instance) {
            return &s;
        }
    }
    return nullptr;
}

Deployment parse_deployment(const std::string& source)
{
    // With exceptions turned off, bad text yields a discarded value, so callers meet
    // Deployment_error and not the library's own exception type.
    const json root = json::parse(source, nullptr, false);
    if (root.is_discarded()) {
        fail("text", "not JSON");
    }
    if (!root.is_object()) {
        fail("text", "not an object");
    }
    Deployment d;
    d.sd = sd_endpoint(member(root, "sd", "root"), "sd");
    if (root.contains("sd_peers")) {
        const json& peers = root.at("sd_peers");
        if (!peers.is_array()) {
            fail("sd_peers", "not a list");
        }
        for (std::size_t i = 0; i < peers.size(); ++i) {
            d.sd_peers.push_back(sd_endpoint(peers[i], "sd_peers[" + std::to_string(i) + "]"));
        }
    }
    d.offer_ttl = field<std::uint32_t>(root, "offer_ttl", "root", 3u);
    // The number is read as 32 bits, but an SD entry carries its TTL in 24, and a TTL of 0 there
    // means a stop rather than an offer.
    if (d.offer_ttl == 0 || d.offer_ttl > 0xFFFFFF) {
        fail("offer_ttl", "not from 1 to 16777215 seconds");
    }
    const json& services = member(root, "services", "root");
    if (!services.is_array()) {
        fail("services", "not a list");
    }
    std::set<std::pair<std::string, std::string>> seen;
    for (std::size_t i = 0; i < services.size(); ++i) {
        const std::string where = "services[" + std::to_string(i) + "]";
        Service_deployment s = service(services[i], where);
        // The key is the pair, so one instance text may serve several interfaces. A repeated pair
        // is refused because find returns the first match and would hide the second.
        if (!seen.insert({s.interface, s.instance}).second) {
            fail(where, "instance \"" + s.instance + "\" of " + s.interface + " deployed twice");
        }
        d.services.push_back(std::move(s));
    }
    return d;
}

// A failure to read names the path; a fault in the content names only the place inside the JSON.
Deployment load_deployment(const std::string& path)
{
    const vo::fs::Whole_file file = vo::fs::read_whole_file(path, kDeploymentFileLimit);
    if (!file.bytes) {
        fail(path, file.what);
    }
    return parse_deployment(*file.bytes);
}

}  // namespace vo::com::someip
