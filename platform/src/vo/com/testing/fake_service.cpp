/*
 * Provides a service whose answers a test sets in advance and whose requests it can read back
 * later. Requests come in through the handler given to the raw service, which notes them and then
 * answers at once, through a responder, later, or not at all, as set for the method. Handler and
 * public methods meet in one shared State guarded by a mutex, and replies and responders are
 * called after the mutex is released. Offers, events and subscription counts go straight to the
 * raw service.
 */
#include "vo/com/testing/fake_service.h"

#include <map>
#include <mutex>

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

    void handle(const std::string& instance, std::uint16_t method, const transport::Bytes& request,
                transport::Reply_function reply)
    {
        Answer answer;
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(Request{instance, method, request});
            // A method with no answer set gets a default entry here: kOk with an empty payload, at
            // once.
            answer = answers[method];
            if (answer.mode == Answer_mode::kLate && reply) {
                // Kept for release_late(). A late request that wants no reply is noted above and
                // then falls through without effect.
                late[method].push_back(std::move(reply));
                return;
            }
        }
        // Runs on the copy taken under the lock, so a responder may itself call methods of this
        // service without a deadlock.
        if (answer.responder && reply) {
            auto [code, payload] = answer.responder(request);
            reply(code, std::move(payload));
        } else if (answer.mode == Answer_mode::kAtOnce && reply) {
            reply(answer.code, answer.payload);
        }
    }
};

Fake_service::Fake_service(std::string service)
    : m_state(std::make_shared<State>()),
      m_service(std::move(service),
                [state = m_state](const std::string& instance, std::uint16_t method, const transport::Bytes& request,
                                  transport::Reply_function reply) {
                    // The handler owns a share of the state, so a call that is still running does
                    // not depend on the Fake_service itself.
                    state->handle(instance, method, request, std::move(reply));
                })
{
}

Fake_service::~Fake_service() = default;

void Fake_service::offer(const std::string& instance) { m_service.offer(instance); }

void Fake_service::stop_offer(const std::string& instance) { m_service.stop_offer(instance); }

void Fake_service::send(const std::string& instance, std::uint16_t event, transport::Bytes payload, std::uint32_t status)
{
    m_service.send(instance, event, std::move(payload), status);
}

void Fake_service::answer(std::uint16_t method, std::uint8_t code, transport::Bytes payload, Answer_mode mode)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Replaces the whole entry, so a responder set earlier for this method no longer applies.
    m_state->answers[method] = State::Answer{code, std::move(payload), mode, {}};
}

void Fake_service::answer(std::uint16_t method, Responder responder)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    State::Answer answer;
    answer.responder = std::move(responder);
    // The mode stays at its default, kAtOnce; with kLate the request would be held before the
    // responder is looked at.
    m_state->answers[method] = std::move(answer);
}

std::size_t Fake_service::release_late(std::uint16_t method)
{
    std::vector<transport::Reply_function> replies;
    State::Answer answer;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Takes the held replies out of the state, so each is used once and a second release with
        // nothing new returns 0.
        replies.swap(m_state->late[method]);
        answer = m_state->answers[method];
    }
    for (auto& reply : replies) {
        // Uses the answer set at the time of release, not at the time of the request: a test can
        // let a call arrive and choose its code and payload afterwards.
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
    return m_service.subscriptions(instance, event);
}

}  // namespace vo::com::testing
