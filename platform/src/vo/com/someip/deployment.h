// The SOME/IP deployment: which interfaces and instances go on the wire, with their numbers,
// ports and limits, read from a JSON file. Interfaces it does not name stay in-process.
#pragma once

#include "vo/com/someip/header.h"
#include "vo/com/someip/message_limits.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vo::com::someip {

/// A deployment text or file that cannot be used; the text names the place and the fault.
class Deployment_error : public std::runtime_error {
public:
    explicit Deployment_error(const std::string& text) : std::runtime_error(text) {}
};

enum class Protocol { kUdp, kTcp };

/// One deployed instance of a service interface.
struct Service_deployment {
    std::string interface;  ///< the interface name
    std::string instance;   ///< the instance text the binding uses
    std::uint16_t service_id = 0;
    std::uint16_t instance_id = 0;
    std::uint8_t major = 0;
    std::uint32_t minor = 0;
    Protocol protocol = Protocol::kUdp;
    std::string address = "127.0.0.1";  ///< the provider's address
    std::uint16_t port = 0;             ///< the provider's port
    std::vector<std::uint16_t> event_ids;   ///< by event index
    std::uint16_t eventgroup = 0;
    std::vector<std::uint16_t> method_ids;  ///< by method index
    std::size_t message_limit = kDefaultMessageLimit;
    /// The largest message under a method or event id (the largest the service sends under it);
    /// ids not named take `message_limit`.
    std::map<std::uint16_t, std::size_t> message_limits;
    std::chrono::milliseconds reply_time_limit{5000};
    std::vector<std::string> peers;  ///< addresses whose offers and subscriptions are taken (none: `address`)
    /// The SD port of the provider (0: not named). When named, Offers and StopOffers of the
    /// instance are taken only from that port of a listed address.
    std::uint16_t provider_sd_port = 0;

    /// The limits of the messages of this instance on a TCP stream: each method and event id its
    /// own (`message_limit` where none is named), any other id the largest of them.
    Message_limits limits() const;
};

/// Where one process answers service discovery.
struct Sd_endpoint {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;
};

struct Deployment {
    Sd_endpoint sd;                    ///< this process
    std::vector<Sd_endpoint> sd_peers;  ///< the processes it talks discovery with
    std::uint32_t offer_ttl = 3;       ///< seconds
    std::vector<Service_deployment> services;

    /// The deployment of an instance, or null when it stays in-process.
    const Service_deployment* find(const std::string& interface, const std::string& instance) const;
};

/// The largest deployment file that is read: a real one of many services takes a few kilobytes.
inline constexpr std::size_t kDeploymentFileLimit = 1024 * 1024;

/// Reads a deployment from its JSON text; throws Deployment_error.
Deployment parse_deployment(const std::string& text);
/// Reads the deployment file at `path`; throws Deployment_error.
Deployment load_deployment(const std::string& path);

}  // namespace vo::com::someip
