/*
 * Shares one transport subscription among the local subscribers of an event. The first to join
 * opens it and the last to leave closes it, while one mutex keeps the list and the subscription id
 * in step. Payloads enter through on_event on their way to the decoder, and stored samples are
 * announced through notify_all_subscribers.
 */
#include "vo/com/cpp_binding/proxy/event_base.h"

#include <algorithm>

namespace vo::com::cpp_binding::proxy {

Event_base::Event_base(std::uint16_t event_id, Service_info info, std::shared_ptr<transport::Transport> transport)
    : m_eventId(event_id), m_info(std::move(info)), m_transport(std::move(transport))
{
}

Event_base::~Event_base()
{
    // Id 0 means no subscription, so an event nobody joined, or everybody left, has nothing to
    // end.
    if (m_subscription != 0) {
        m_transport->unsubscribe(m_subscription);
    }
}

void Event_base::internal_subscribe(Event_subscriber* subscriber)
{
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(m_subscribersMutex);
        if (std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) != m_subscribers.end()) {
            return;
        }
        m_subscribers.push_back(subscriber);
        if (m_subscribers.size() == 1) {
            // Needs an event owned by a shared_ptr. The weak_ptr keeps this registration from
            // prolonging the event's life.
            m_subscription = m_transport->subscribe({m_info.service, m_info.instance}, m_eventId,
                                                    std::weak_ptr<transport::Consumer>(shared_from_this()));
            started = true;
        }
    }
    if (started) {
        // Called after the lock is released, so an override may join or leave without locking the
        // same mutex twice.
        event_state_changed(true);
    }
}

void Event_base::internal_unsubscribe(Event_subscriber* subscriber)
{
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(m_subscribersMutex);
        auto it = std::find(m_subscribers.begin(), m_subscribers.end(), subscriber);
        if (it == m_subscribers.end()) {
            return;
        }
        m_subscribers.erase(it);
        if (m_subscribers.empty() && m_subscription != 0) {
            m_transport->unsubscribe(m_subscription);
            m_subscription = 0;
            ended = true;
        }
    }
    if (ended) {
        event_state_changed(false);
    }
}

void Event_base::notify_all_subscribers()
{
    // Held during the calls, so once internal_unsubscribe has returned, its subscriber is not
    // called again.
    std::lock_guard<std::mutex> lock(m_subscribersMutex);
    for (auto* subscriber : m_subscribers) {
        subscriber->on_new_samples();
    }
}

Incident Event_base::incident(const char* id) const
{
    Incident result(id);
    result.service(m_info.service).instance(m_info.instance).add("event_id", m_eventId);
    return result;
}

void Event_base::on_event(std::uint32_t status, const transport::Bytes& payload)
{
    event_data_received(Received_message{status, zu::com::runtime::Serialized_payload(payload)});
}

}  // namespace vo::com::cpp_binding::proxy
