// A provided event of the generated form (README): serialises a value once per active
// serialisation format and sends it to every subscriber, or to one new subscriber.
#pragma once

#include "vo/com/cpp_binding/incident.h"
#include "vo/com/cpp_binding/skeleton/provided_event_base.h"
#include "zu/com/runtime/serialized_payload.h"

#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace vo::com::cpp_binding::skeleton {

namespace detail {

template <typename N, typename = void>
struct Has_trace : std::false_type {};
template <typename N>
struct Has_trace<N, std::void_t<decltype(N::trace(std::declval<nlohmann::json&>(),
                                                   std::declval<const typename N::value_type&>()))>> : std::true_type {};

/// Adds the service types' "2_data" part of a value to `incident`, when they have a trace.
template <typename Notify>
void add_value_trace(Incident& incident, const typename Notify::value_type& value)
{
    if constexpr (Has_trace<Notify>::value) {
        Notify::trace(incident.data_object(), value);
    }
}

constexpr const char* kUpdateTxIncident = "Event_update_tx";
constexpr const char* kUpdateTxUnicastIncident = "Event_update_tx_unicast";

}  // namespace detail

template <typename Notify>
class Event_impl : public Provided_event_base {
public:
    using value_type = typename Notify::value_type;

    Event_impl(Pport& port, std::uint16_t event_id) : Provided_event_base(port, event_id) {}
    explicit Event_impl(Pport& port) : Event_impl(port, Notify::kIndex) {}

    /// Sends `value` to every subscriber. Exceptions of the serialisation leave it.
    void Send(const value_type& value)
    {
        std::lock_guard<std::mutex> lock(send_mutex());
        send_locked(value);
    }

    /// Sends `value` to every subscriber; the caller holds send_mutex().
    void send_locked(const value_type& value)
    {
        const auto payloads = Notify::serialize(active_formats(), value);
        trace(detail::kUpdateTxIncident, value);
        for (const auto& payload : payloads) {
            port().send_event(event_id(), payload);
        }
    }

    /// Sends `value` to one subscriber only; the caller holds send_mutex().
    void send_to_locked(transport::Subscriber_id subscriber, const value_type& value)
    {
        const auto payloads = Notify::serialize(active_formats(), value);
        trace(detail::kUpdateTxUnicastIncident, value);
        for (const auto& payload : payloads) {
            port().send_event_to(event_id(), subscriber, payload);
        }
    }

private:
    void trace(const char* id, const value_type& value) const
    {
        if (!trace_enabled(ara::log::LogLevel::kDebug)) {
            return;
        }
        Incident incident(id);
        incident.add("Event_id", event_id());
        detail::add_value_trace<Notify>(incident, value);
        incident.write(ara::log::LogLevel::kDebug);
    }
};

}  // namespace vo::com::cpp_binding::skeleton
