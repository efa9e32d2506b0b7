// Test hook: the far side of a required service. Offers and withdraws instances, sends exact
// payload bytes with a status word, and answers method calls with a chosen code and payload,
// late or never.
#pragma once

#include "vo/com/runtime/raw_service.h"
#include "vo/com/transport/transport.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vo::com::testing {

class Fake_service {
public:
    /// How a method is answered.
    enum class Answer_mode { kAtOnce, kLate, kNever };

    struct Request {
        std::string instance;
        std::uint16_t method;
        transport::Bytes payload;
    };

    /// A service of interface `service` on the current runtime's transport.
    explicit Fake_service(std::string service);
    ~Fake_service();
    Fake_service(const Fake_service&) = delete;
    Fake_service& operator=(const Fake_service&) = delete;

    void offer(const std::string& instance);
    void stop_offer(const std::string& instance);
    /// Sends `payload` with `status` on `event` of `instance` to its subscribers.
    void send(const std::string& instance, std::uint16_t event, transport::Bytes payload, std::uint32_t status = 0);

    /// Answers calls of `method` with `code` and `payload` (default: at once, code 0, empty).
    void answer(std::uint16_t method, std::uint8_t code, transport::Bytes payload,
                Answer_mode mode = Answer_mode::kAtOnce);
    /// The code and payload of the reply to one request's bytes.
    using Responder = std::function<std::pair<std::uint8_t, transport::Bytes>(const transport::Bytes& request)>;
    /// Answers calls of `method` at once with what `responder` makes of each request.
    void answer(std::uint16_t method, Responder responder);
    /// Sends the replies held back for `method` (mode kLate), oldest first; returns how many.
    std::size_t release_late(std::uint16_t method);

    std::vector<Request> requests() const;
    /// How many subscriptions of `event` of `instance` the transport announced so far.
    std::size_t subscriptions(const std::string& instance, std::uint16_t event) const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    runtime::Raw_service m_service;
};

}  // namespace vo::com::testing
