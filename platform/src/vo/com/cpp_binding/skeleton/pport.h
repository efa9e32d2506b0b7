// Provided port: one service instance of this process on the runtime's transport, with its
// methods, events and offer conditions.
#pragma once

#include "vo/com/cpp_binding/incident.h"
#include "vo/com/cpp_binding/interface_description.h"
#include "vo/com/cpp_binding/skeleton/method_impl_base.h"
#include "vo/com/runtime/component_singleton.h"
#include "vo/com/transport/transport.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vo::com::cpp_binding::skeleton {

class Provided_event_base;
class Method_dispatcher;

class Pport {
public:
    /// Throws Invalid_argument_exception for an empty instance or one that is offered already,
    /// Illegal_state_exception when no runtime exists.
    Pport(std::string service_id, std::string instance_id, Interface_description description);
    /// Withdraws the offer if it still stands; requests being handed over are waited for.
    ~Pport();
    Pport(const Pport&) = delete;
    Pport& operator=(const Pport&) = delete;

    void register_method(Method_impl_base& method);
    void deregister_method(Method_impl_base& method);
    void register_event(Provided_event_base& event);
    void deregister_event(Provided_event_base& event);

    /// A check that throws when the instance must not be offered yet.
    void register_offer_cond_check(std::function<void()> check);
    /// Runs every check in registration order; the first failing one throws.
    void run_offer_cond_checks() const;

    void start_offer();
    void stop_offer();
    bool is_offered() const;

    /// Sends one payload of `event` to every subscriber, or to one.
    void send_event(std::uint16_t event, const zu::com::runtime::Serialized_payload& payload);
    void send_event_to(std::uint16_t event, transport::Subscriber_id subscriber,
                       const zu::com::runtime::Serialized_payload& payload);

    const transport::Instance_address& address() const noexcept { return m_address; }
    Interface_description description() const noexcept { return m_description; }
    const std::shared_ptr<runtime::Runtime_core>& core() const noexcept { return m_core; }
    /// Header of an incident about this port: its service and instance.
    Incident incident(const char* id) const;

private:
    friend class Method_dispatcher;
    class Endpoint;

    void set_dispatcher(Method_dispatcher* dispatcher);
    void handle_request(std::uint16_t method, std::uint16_t call_id, const transport::Bytes& request,
                        transport::Reply_function reply);
    void handle_subscribe(std::uint16_t event, transport::Subscriber_id subscriber);

    transport::Instance_address m_address;
    Interface_description m_description;
    std::shared_ptr<runtime::Runtime_core> m_core;
    std::shared_ptr<Endpoint> m_endpoint;
    mutable std::mutex m_mutex;
    std::map<std::uint16_t, Method_impl_base*> m_methods;
    std::map<std::uint16_t, Provided_event_base*> m_events;
    std::vector<std::function<void()>> m_offerChecks;
    Method_dispatcher* m_dispatcher = nullptr;
    bool m_offered = false;
};

}  // namespace vo::com::cpp_binding::skeleton
