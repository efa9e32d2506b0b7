/*
 * Plays the client of a service instance with raw bytes and keeps what comes back. Calls and
 * subscriptions go to the runtime's transport, whose callbacks append to a mutex-guarded state
 * shared with this object, and the getters hand out copies of it. The runtime core must exist
 * before a requester is built, because the constructor takes the transport from it.
 */
#include "vo/com/testing/raw_requester.h"

#include "vo/com/runtime/component_singleton.h"

namespace vo::com::testing {

struct Raw_requester::State {
    mutable std::mutex mutex;
    std::vector<Reply> replies;
    std::map<std::uint16_t, std::vector<transport::Bytes>> payloads;
};

namespace {

struct Recorder : transport::Consumer {
    Recorder(std::shared_ptr<Raw_requester::State> s, std::uint16_t e) : state(std::move(s)), event(e) {}

    void on_event(std::uint32_t /*status*/, const transport::Bytes& payload) override
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->payloads[event].push_back(payload);
    }

    std::shared_ptr<Raw_requester::State> state;
    std::uint16_t event;
};

}  // namespace

Raw_requester::Raw_requester(std::string service, std::string instance)
    : m_address{std::move(service), std::move(instance)},
      m_transport(runtime::Component_singleton::core()->transport),
      m_state(std::make_shared<State>())
{
}

Raw_requester::~Raw_requester()
{
    for (const auto& [event, id] : m_subscriptions) {
        m_transport->unsubscribe(id);
    }
}

void Raw_requester::call(std::uint16_t method, transport::Bytes request, bool want_reply)
{
    transport::Reply_handler handler;
    if (want_reply) {
        // Captures the state rather than this, so a reply that arrives after the requester is gone
        // still has somewhere to go.
        handler = [state = m_state, method](std::uint8_t code, transport::Bytes payload) {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->replies.push_back(Reply{method, code, std::move(payload)});
        };
    }
    m_transport->request(m_address, method, std::move(request), std::move(handler));
}

std::vector<Raw_requester::Reply> Raw_requester::replies() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->replies;
}

void Raw_requester::subscribe(std::uint16_t event)
{
    auto consumer = std::make_shared<Recorder>(m_state, event);
    // The transport holds consumers only weakly, so this map must keep the recorder alive or no
    // payload would be recorded.
    m_consumers[event] = consumer;
    m_subscriptions[event] = m_transport->subscribe(m_address, event, consumer);
}

// Does nothing for an event that is not subscribed; payloads recorded so far stay readable.
void Raw_requester::unsubscribe(std::uint16_t event)
{
    auto it = m_subscriptions.find(event);
    if (it != m_subscriptions.end()) {
        m_transport->unsubscribe(it->second);
        m_subscriptions.erase(it);
    }
}

std::vector<transport::Bytes> Raw_requester::payloads(std::uint16_t event) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    auto it = m_state->payloads.find(event);
    return it == m_state->payloads.end() ? std::vector<transport::Bytes>{} : it->second;
}

}  // namespace vo::com::testing
