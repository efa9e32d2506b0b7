/*
 * Ties an event to its port for the object's whole life: the constructor registers it and the
 * destructor deregisters it. The formats and the initial value sender are set and read under one
 * mutex.
 */
#include "vo/com/cpp_binding/skeleton/provided_event_base.h"

namespace vo::com::cpp_binding::skeleton {

Provided_event_base::Provided_event_base(Pport& port, std::uint16_t event_id) : m_port(port), m_eventId(event_id)
{
    port.register_event(*this);
}

Provided_event_base::~Provided_event_base() { m_port.deregister_event(*this); }

void Provided_event_base::set_active_formats(std::vector<std::uint8_t> kinds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_formats = std::move(kinds);
}

std::vector<std::uint8_t> Provided_event_base::active_formats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_formats;
}

void Provided_event_base::set_initial_value_sender(std::function<void(transport::Subscriber_id)> sender)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_initialValueSender = std::move(sender);
}

void Provided_event_base::on_subscribe(transport::Subscriber_id subscriber)
{
    std::function<void(transport::Subscriber_id)> sender;
    {
        // The sender is copied under the lock and called after its release, so it can call
        // active_formats(), which takes the same non-recursive mutex, without deadlock. With no
        // sender installed, nothing is sent here.
        std::lock_guard<std::mutex> lock(m_mutex);
        sender = m_initialValueSender;
    }
    if (sender) {
        sender(subscriber);
    }
}

}  // namespace vo::com::cpp_binding::skeleton
