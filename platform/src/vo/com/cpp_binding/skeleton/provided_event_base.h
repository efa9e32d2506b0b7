// A provided event (field notifiers included): sends payloads to the subscribers of its port and
// can send the current value to a new subscriber.
#pragma once

#include "vo/com/cpp_binding/skeleton/pport.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vo::com::cpp_binding::skeleton {

class Provided_event_base {
public:
    /// Registers with `port` under `event_id`; starts with no active serialisation format (the
    /// port reports the transport's format at the offer).
    Provided_event_base(Pport& port, std::uint16_t event_id);
    virtual ~Provided_event_base();
    Provided_event_base(const Provided_event_base&) = delete;
    Provided_event_base& operator=(const Provided_event_base&) = delete;

    std::uint16_t event_id() const noexcept { return m_eventId; }
    Pport& port() const noexcept { return m_port; }

    void set_active_formats(std::vector<std::uint8_t> kinds);
    std::vector<std::uint8_t> active_formats() const;

    /// Called for a new subscriber; sends it the current value through the installed sender.
    void set_initial_value_sender(std::function<void(transport::Subscriber_id)> sender);
    void on_subscribe(transport::Subscriber_id subscriber);

    /// Held while a value is serialised and sent, so that sends of one event never interleave.
    std::mutex& send_mutex() noexcept { return m_sendMutex; }

private:
    Pport& m_port;
    const std::uint16_t m_eventId;
    mutable std::mutex m_mutex;
    std::vector<std::uint8_t> m_formats;
    std::function<void(transport::Subscriber_id)> m_initialValueSender;
    std::mutex m_sendMutex;
};

}  // namespace vo::com::cpp_binding::skeleton
