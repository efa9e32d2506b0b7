// The one interface behind which every transport of the binding sits (in-process, SOME/IP, ...).
//
// A transport carries four things between the proxies and skeletons of any processes it reaches:
//   - discovery: which instances of a service interface are offered, reported to watchers as the
//     whole list (in offer order) at the start of a watch and after every offer and withdrawal;
//   - events: payload bytes with a status word, from an offered instance to every subscriber of
//     one of its events, or to one subscriber (the current value of a field to a new subscriber);
//   - method calls: request bytes to the provider of an instance, and one reply (a one-byte return
//     code and payload bytes) back to the caller;
//   - subscription news for providers: a new subscriber of one of their events.
//
// Threading contract, the same for every transport:
//   - every callback (Availability_handler, Provider, Consumer, Reply_handler) runs on a receive
//     thread of the transport, never inside the call that caused it, and never while the transport
//     holds a lock; a callback may call back into the transport;
//   - a Reply_handler is called exactly once per request: with the provider's reply, with
//     kServiceNotAvailable when the instance is withdrawn (or not offered) before the reply, or with
//     kTimeout once the reply time limit has passed; a reply after that is ignored;
//   - after unwatch/unsubscribe/stop_offer return, no delivery for them starts any more; one that
//     is running may still finish (the Consumer and Provider are held by shared pointer meanwhile);
//   - close() ends all of it: pending calls complete with kServiceNotAvailable, later calls do
//     nothing (a request then completes at once, on the calling thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace vo::com::transport {

using Bytes = std::vector<std::uint8_t>;

/// Return codes of a reply as they travel on the wire.
enum Reply_code : std::uint8_t {
    kOk = 0x00,
    kNotOk = 0x80,
    kUnknownService = 0x81,
    kUnknownMethod = 0x82,
    kTimeout = 0x86,
    kMalformedMessage = 0x8A,
    kServiceNotAvailable = 0xFF,
};

/// One service instance: the interface name and the instance text.
struct Instance_address {
    std::string service;
    std::string instance;

    friend bool operator==(const Instance_address& a, const Instance_address& b)
    {
        return a.service == b.service && a.instance == b.instance;
    }
    friend bool operator<(const Instance_address& a, const Instance_address& b)
    {
        return std::tie(a.service, a.instance) < std::tie(b.service, b.instance);
    }
};

using Subscriber_id = std::uint64_t;
using Watch_id = std::uint64_t;

/// Skeleton side: sends the reply of one request; calls after the first one are ignored. Empty
/// when the caller wants no reply.
using Reply_function = std::function<void(std::uint8_t code, Bytes payload)>;
/// Caller side: receives the one reply of a request.
using Reply_handler = std::function<void(std::uint8_t code, Bytes payload)>;
/// Receives the whole list of matching instances, in offer order; maybe empty.
using Availability_handler = std::function<void(const std::vector<std::string>& instances)>;

/// What an offered instance receives from its peers.
class Provider {
public:
    virtual ~Provider() = default;
    virtual void on_request(std::uint16_t method, std::uint16_t call_id, const Bytes& request,
                            Reply_function reply) = 0;
    /// A new subscriber of `event` (also one that subscribed before the offer, at the offer).
    virtual void on_subscribe(std::uint16_t event, Subscriber_id subscriber) = 0;
};

/// What a subscriber of one event receives.
class Consumer {
public:
    virtual ~Consumer() = default;
    virtual void on_event(std::uint32_t status, const Bytes& payload) = 0;
};

class Transport {
public:
    virtual ~Transport() = default;

    /// Serialisation-kind code of the payloads this transport carries (0: SOME/IP).
    virtual std::uint8_t serialization_kind() const noexcept = 0;

    // Discovery.
    /// Watches the instances of `service` that `instance_filter` ("*" or one instance) names; the
    /// first report comes at once, as a delivery.
    virtual Watch_id watch(const std::string& service, const std::string& instance_filter,
                           Availability_handler handler) = 0;
    virtual void unwatch(Watch_id id) = 0;
    virtual bool is_available(const Instance_address& address) const = 0;

    // Provider side.
    /// Throws vo::com::Invalid_argument_exception when the instance is offered already.
    virtual void offer(const Instance_address& address, std::shared_ptr<Provider> provider) = 0;
    virtual void stop_offer(const Instance_address& address) = 0;
    /// Sends to every subscriber of `event` of the instance.
    virtual void notify(const Instance_address& address, std::uint16_t event, std::uint32_t status,
                        Bytes payload) = 0;
    /// Sends to one subscriber only.
    virtual void notify_one(const Instance_address& address, std::uint16_t event, Subscriber_id subscriber,
                            std::uint32_t status, Bytes payload) = 0;

    // Consumer side.
    /// Subscribes to `event` of the instance; it lasts across withdrawals and offers of the instance.
    virtual Subscriber_id subscribe(const Instance_address& address, std::uint16_t event,
                                    std::weak_ptr<Consumer> consumer) = 0;
    virtual void unsubscribe(Subscriber_id id) = 0;
    /// Sends a request; `reply` (may be empty: no reply wanted) is called exactly once.
    virtual void request(const Instance_address& address, std::uint16_t method, Bytes payload,
                         Reply_handler reply) = 0;

    // Lifecycle.
    virtual void close() = 0;
    /// Test hook: waits until no delivery is queued or running (not when called on a receive
    /// thread); returns the number of deliveries finished so far.
    virtual std::uint64_t wait_until_idle() = 0;
};

}  // namespace vo::com::transport
