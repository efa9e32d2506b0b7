#include "vo/com/testing/fake_service.h"

#include "vo/com/runtime/component_singleton.h"

namespace vo::com::testing {

struct Fake_service::State {
    struct Answer {
        std::uint8_t code = transport::kOk;
        transport::Bytes payload;
        Answer_mode mode = Answer_mode::kAtOnce;
        Responder responder;
    };

    mutable std::mutex mutex;
    std::map<std::uint16_t, Answer> answers;
    std::map<std::uint16_t, std::vector<transport::Reply_function>> late;
    std::vector<Request> requests;
    std::map<std::pair<std::string, std::uint16_t>, std::size_t> subscriptions;

    void handle(const std::string& instance, std::uint16_t method, const transport::Bytes& request,
                transport::Reply_function reply)
    {
        Answer answer;
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(Request{instance, method, request});
            answer = answers[method];
            if (answer.mode == Answer_mode::kLate && reply) {
                late[method].push_back(std::move(reply));
                return;
            }
        }
        if (answer.responder && reply) {
            auto [code, payload] = answer.responder(request);
            reply(code, std::move(payload));
        } else if (answer.mode == Answer_mode::kAtOnce && reply) {
            reply(answer.code, answer.payload);
        }
    }
};

namespace {

/// One provider per offered instance, forwarding to the shared tables.
struct Instance_provider : transport::Provider {
    Instance_provider(std::shared_ptr<Fake_service::State> s, std::string i) : state(std::move(s)), instance(std::move(i)) {}

    void on_request(std::uint16_t method, std::uint16_t /*call_id*/, const transport::Bytes& request,
                    transport::Reply_function reply) override
    {
        state->handle(instance, method, request, std::move(reply));
    }
    void on_subscribe(std::uint16_t event, transport::Subscriber_id) override
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        ++state->subscriptions[{instance, event}];
    }

    std::shared_ptr<Fake_service::State> state;
    std::string instance;
};

}  // namespace

Fake_service::Fake_service(std::string service)
    : m_service(std::move(service)),
      m_state(std::make_shared<State>()),
      m_transport(runtime::Component_singleton::core()->transport)
{
}

Fake_service::~Fake_service() = default;

void Fake_service::offer(const std::string& instance)
{
    m_transport->offer({m_service, instance}, std::make_shared<Instance_provider>(m_state, instance));
}

void Fake_service::stop_offer(const std::string& instance) { m_transport->stop_offer({m_service, instance}); }

void Fake_service::send(const std::string& instance, std::uint16_t event, transport::Bytes payload, std::uint32_t status)
{
    m_transport->notify({m_service, instance}, event, status, std::move(payload));
}

void Fake_service::answer(std::uint16_t method, std::uint8_t code, transport::Bytes payload, Answer_mode mode)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->answers[method] = State::Answer{code, std::move(payload), mode, {}};
}

void Fake_service::answer(std::uint16_t method, Responder responder)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    State::Answer answer;
    answer.responder = std::move(responder);
    m_state->answers[method] = std::move(answer);
}

std::size_t Fake_service::release_late(std::uint16_t method)
{
    std::vector<transport::Reply_function> replies;
    State::Answer answer;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        replies.swap(m_state->late[method]);
        answer = m_state->answers[method];
    }
    for (auto& reply : replies) {
        reply(answer.code, answer.payload);
    }
    return replies.size();
}

std::vector<Fake_service::Request> Fake_service::requests() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->requests;
}

std::size_t Fake_service::subscriptions(const std::string& instance, std::uint16_t event) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto it = m_state->subscriptions.find({instance, event});
    return it == m_state->subscriptions.end() ? 0 : it->second;
}

}  // namespace vo::com::testing
