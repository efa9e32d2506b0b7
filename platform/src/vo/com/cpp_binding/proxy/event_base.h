// Shared proxy event of one event of one service instance: receives the payloads from the
// transport, keeps the decoded samples (in Event<Notify>) and tells its subscribers.
#pragma once

#include "vo/com/cpp_binding/incident.h"
#include "vo/com/transport/transport.h"
#include "zu/com/runtime/serialized_payload.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace vo::com::cpp_binding::proxy {

/// One received notification as the transport hands it over.
struct Received_message {
    std::uint32_t status;  // 0: a payload to decode; any other value is ignored by the decoders
    zu::com::runtime::Serialized_payload payload;
};

/// What a subscriber of a shared event is told.
class Event_subscriber {
public:
    virtual ~Event_subscriber() = default;
    /// New samples were stored; called on the receive thread, must not block.
    virtual void on_new_samples() = 0;
};

/// Service and instance texts of the event's port.
struct Service_info {
    std::string service;
    std::string instance;
};

class Event_base : public transport::Consumer, public std::enable_shared_from_this<Event_base> {
public:
    Event_base(std::uint16_t event_id, Service_info info, std::shared_ptr<transport::Transport> transport);
    ~Event_base() override;
    Event_base(const Event_base&) = delete;
    Event_base& operator=(const Event_base&) = delete;

    /// The first subscriber subscribes the event on the transport.
    void internal_subscribe(Event_subscriber* subscriber);
    /// The last subscriber leaving ends the transport's subscription.
    void internal_unsubscribe(Event_subscriber* subscriber);
    /// Tells every subscriber that samples were stored.
    void notify_all_subscribers();

    /// Hooks kept for the service types; the binding calls event_state_changed when the event's
    /// transport subscription starts (true) or ends (false).
    virtual void service_state_changed(bool /*available*/) {}
    virtual void event_state_changed(bool /*subscribed*/) {}
    /// The decode operation of the service types: runs on the transport's receive thread.
    virtual void event_data_received(const Received_message& message) = 0;

    void on_event(std::uint32_t status, const transport::Bytes& payload) override;

    std::uint16_t event_id() const noexcept { return m_eventId; }
    const std::string& service_id() const noexcept { return m_info.service; }
    const std::string& instance_id() const noexcept { return m_info.instance; }
    const std::shared_ptr<transport::Transport>& transport() const noexcept { return m_transport; }

    /// Header of an incident about this event: "2_service_id", "3_instance_id", "4_event_id".
    Incident incident(const char* id) const;

    /// Samples dropped from a full buffer so far.
    std::uint64_t lost_count() const noexcept { return m_lost.load(); }
    /// Buffered plus dropped samples: grows by one with every stored sample.
    std::uint64_t received_count() const noexcept { return m_received.load(); }
    /// Payloads the decoder refused so far.
    std::uint64_t failed_count() const noexcept { return m_failed.load(); }
    /// Counts one refused payload; the decoders call it.
    void count_failure() noexcept { m_failed.fetch_add(1); }

protected:
    /// Guards the typed sample buffer: exclusive to store, shared to read.
    mutable std::shared_mutex m_bufferMutex;
    std::atomic<std::uint64_t> m_lost{0};
    std::atomic<std::uint64_t> m_received{0};
    std::atomic<std::uint64_t> m_failed{0};

private:
    const std::uint16_t m_eventId;
    const Service_info m_info;
    const std::shared_ptr<transport::Transport> m_transport;
    std::mutex m_subscribersMutex;
    std::vector<Event_subscriber*> m_subscribers;
    transport::Subscriber_id m_subscription = 0;
};

}  // namespace vo::com::cpp_binding::proxy
