/*
 * Offers instances of a service with raw bytes by handing the transport a small provider for each
 * offer() call. Requests go through that provider to the shared handler, and subscription
 * announcements are counted in the shared state. Sending bypasses the providers and goes straight
 * to the transport.
 */
#include "vo/com/runtime/raw_service.h"

#include "vo/com/runtime/component_singleton.h"

#include <map>
#include <mutex>
#include <utility>

namespace vo::com::runtime {

// Owned jointly by the Raw_service and its providers, so a provider that outlives the Raw_service
// still has a valid state. The mutex guards the counts; the handler is set in the constructor,
// before an offer can be made, and is read without the lock.
struct Raw_service::State {
    Request_handler handler;
    mutable std::mutex mutex;
    std::map<std::pair<std::string, std::uint16_t>, std::size_t> subscriptions;
};

namespace {

/// One provider per offered instance, forwarding to the shared state.
struct Instance_provider : transport::Provider {
    Instance_provider(std::shared_ptr<Raw_service::State> s, std::string i)
        : state(std::move(s)), instance(std::move(i))
    {
    }

    void on_request(std::uint16_t method, std::uint16_t /*call_id*/, const transport::Bytes& request,
                    transport::Reply_function reply) override
    {
        if (state->handler) {
            // The reply function is empty for a call that wants none, and calling an empty
            // std::function would throw.
            state->handler(instance, method, request, std::move(reply));
        } else if (reply) {
            reply(transport::kOk, {});
        }
    }
    void on_subscribe(std::uint16_t event, transport::Subscriber_id) override
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // A missing pair starts at 0, so the first announcement gives 1. Nothing lowers the count:
        // it is a total of announcements, not of current subscribers.
        ++state->subscriptions[{instance, event}];
    }

    std::shared_ptr<Raw_service::State> state;
    std::string instance;
};

}  // namespace

Raw_service::Raw_service(std::string service, Request_handler handler)
    : m_service(std::move(service)),
      m_state(std::make_shared<State>()),
      m_transport(Component_singleton::core()->transport)
{
    m_state->handler = std::move(handler);
}

Raw_service::~Raw_service() = default;

void Raw_service::offer(const std::string& instance)
{
    m_transport->offer({m_service, instance}, std::make_shared<Instance_provider>(m_state, instance));
}

void Raw_service::stop_offer(const std::string& instance) { m_transport->stop_offer({m_service, instance}); }

void Raw_service::send(const std::string& instance, std::uint16_t event, transport::Bytes payload, std::uint32_t status)
{
    m_transport->notify({m_service, instance}, event, status, std::move(payload));
}

std::size_t Raw_service::subscriptions(const std::string& instance, std::uint16_t event) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // find() leaves the map unchanged for a pair that was never announced; such a pair counts as
    // 0.
    const auto it = m_state->subscriptions.find({instance, event});
    return it == m_state->subscriptions.end() ? 0 : it->second;
}

}  // namespace vo::com::runtime
