/*
 * Connects a skeleton's methods and events to the transport. Requests and subscriptions arrive
 * through an Endpoint shared with the transport and are routed by id to the registered objects,
 * methods by way of the dispatcher; outgoing events go straight to the transport. m_mutex guards
 * the tables and the offer state, while the Endpoint's lock covers a whole hand-over, so that
 * removing an object waits for its use to end. Code that needs both locks takes the Endpoint's
 * first.
 */
#include "vo/com/cpp_binding/skeleton/pport.h"

#include "vo/com/cpp_binding/skeleton/method_dispatcher.h"
#include "vo/com/cpp_binding/skeleton/provided_event_base.h"
#include "vo/com/exceptions.h"

#include <shared_mutex>

namespace vo::com::cpp_binding::skeleton {

/// What the transport holds of an offered port; detached before the port goes, so that a request
/// being handed over is waited for and later ones find nothing.
class Pport::Endpoint : public transport::Provider {
public:
    explicit Endpoint(Pport* port) : m_port(port) {}

    void on_request(std::uint16_t method, std::uint16_t call_id, const transport::Bytes& request,
                    transport::Reply_function reply) override
    {
        // Shared, so requests can be handed over in parallel, and held until the hand-over
        // returns, so exclusive() waits for it.
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        if (m_port) {
            m_port->handle_request(method, call_id, request, std::move(reply));
        }
    }

    void on_subscribe(std::uint16_t event, transport::Subscriber_id subscriber) override
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        if (m_port) {
            m_port->handle_subscribe(event, subscriber);
        }
    }

    /// Runs `change` while no request is being handed over.
    template <typename F>
    void exclusive(F change)
    {
        // Must not be reached from inside on_request or on_subscribe on the same thread: the mutex
        // is not recursive, and the thread would wait for itself.
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        change();
    }

    void detach()
    {
        exclusive([this] { m_port = nullptr; });
    }

private:
    std::shared_mutex m_mutex;
    Pport* m_port;
};

Pport::Pport(std::string service_id, std::string instance_id, Interface_description description)
    : m_address{std::move(service_id), std::move(instance_id)},
      m_description(description),
      m_core(runtime::Component_singleton::core()),
      m_endpoint(std::make_shared<Endpoint>(this))
{
    // Throwing here leaves nothing to undo, as the endpoint has not been given to the transport
    // yet.
    if (m_address.instance.empty()) {
        throw Invalid_argument_exception("Empty instance identifier for " + m_address.service);
    }
    if (m_core->transport->is_available(m_address)) {
        throw Invalid_argument_exception("Instance " + m_address.instance + " of " + m_address.service +
                                         " is offered already");
    }
}

Pport::~Pport()
{
    // The offer is withdrawn first; detach() then waits for hand-overs in progress, and an
    // endpoint the transport still holds finds a null port afterwards.
    stop_offer();
    m_endpoint->detach();
}

void Pport::register_method(Method_impl_base& method)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second method with the same id replaces the first.
    m_methods[method.method_id()] = &method;
}

void Pport::deregister_method(Method_impl_base& method)
{
    // handle_request uses the method after releasing m_mutex, so that mutex alone would not keep a
    // method from going while it is in use.
    m_endpoint->exclusive([&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_methods.find(method.method_id());
        // Removes only its own entry: if A and then B registered under id 3, destroying A leaves B
        // in place.
        if (it != m_methods.end() && it->second == &method) {
            m_methods.erase(it);
        }
    });
}

void Pport::register_event(Provided_event_base& event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events[event.event_id()] = &event;
    // An event registered during an offer has missed the loop in start_offer() and gets its format
    // here.
    if (m_offered) {
        event.set_active_formats({m_core->transport->serialization_kind()});
    }
}

void Pport::deregister_event(Provided_event_base& event)
{
    // Waits for a running on_subscribe of this event, which is called without m_mutex.
    m_endpoint->exclusive([&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_events.find(event.event_id());
        if (it != m_events.end() && it->second == &event) {
            m_events.erase(it);
        }
    });
}

void Pport::register_offer_cond_check(std::function<void()> check)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_offerChecks.push_back(std::move(check));
}

void Pport::run_offer_cond_checks() const
{
    std::vector<std::function<void()>> checks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The checks run on a copy, without the lock, so a check may call methods such as
        // is_offered() that take it. A check that throws ends the run, and its exception reaches
        // the caller.
        checks = m_offerChecks;
    }
    for (const auto& check : checks) {
        check();
    }
}

void Pport::start_offer()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_offered) {
        return;
    }
    // Comes before the flag is set, so if the offer throws the port still counts as not offered.
    m_core->transport->offer(m_address, m_endpoint);
    m_offered = true;
    for (auto& [id, event] : m_events) {
        event->set_active_formats({m_core->transport->serialization_kind()});
    }
}

void Pport::stop_offer()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Makes a repeated stop harmless, such as the destructor's after an explicit one.
    if (!m_offered) {
        return;
    }
    m_offered = false;
    m_core->transport->stop_offer(m_address);
}

bool Pport::is_offered() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_offered;
}

void Pport::send_event(std::uint16_t event, const zu::com::runtime::Serialized_payload& payload)
{
    m_core->transport->notify(m_address, event, 0, payload.bytes());
}

void Pport::send_event_to(std::uint16_t event, transport::Subscriber_id subscriber,
                          const zu::com::runtime::Serialized_payload& payload)
{
    m_core->transport->notify_one(m_address, event, subscriber, 0, payload.bytes());
}

Incident Pport::incident(const char* id) const
{
    Incident result(id);
    result.service(m_address.service).instance(m_address.instance);
    return result;
}

void Pport::set_dispatcher(Method_dispatcher* dispatcher)
{
    // Once this returns, no hand-over is still using the previous dispatcher, so its owner can go
    // on to stop it.
    m_endpoint->exclusive([&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dispatcher = dispatcher;
    });
}

void Pport::handle_request(std::uint16_t method, std::uint16_t call_id, const transport::Bytes& request,
                           transport::Reply_function reply)
{
    Method_impl_base* target = nullptr;
    Method_dispatcher* dispatcher = nullptr;
    {
        // Both pointers are used after this lock is released; the Endpoint's shared lock, held by
        // on_request, keeps them valid until the dispatch returns.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_methods.find(method);
        if (it != m_methods.end()) {
            target = it->second;
        }
        dispatcher = m_dispatcher;
    }
    // Tested before the dispatcher, so an unknown method is answered even when none is set,
    // whereas a known method then gets no answer.
    if (!target) {
        if (reply) {
            reply(transport::kUnknownMethod, {});
        }
        return;
    }
    if (!dispatcher) {
        return;
    }
    Reply_function skeletonReply;
    // An empty reply must stay empty: wrapped in a lambda it would look callable to reply_method
    // and throw std::bad_function_call when used.
    if (reply) {
        skeletonReply = [reply = std::move(reply)](std::uint8_t code, zu::com::runtime::Serialized_payload payload) {
            reply(code, payload.bytes());
        };
    }
    dispatcher->dispatch(*target, call_id, std::move(skeletonReply), zu::com::runtime::Serialized_payload(request));
}

void Pport::handle_subscribe(std::uint16_t event, transport::Subscriber_id subscriber)
{
    Provided_event_base* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_events.find(event);
        if (it != m_events.end()) {
            target = it->second;
        }
    }
    // Called without m_mutex, so the event may use port methods that lock it. A subscription to an
    // unregistered event is ignored.
    if (target) {
        target->on_subscribe(subscriber);
    }
}

}  // namespace vo::com::cpp_binding::skeleton
