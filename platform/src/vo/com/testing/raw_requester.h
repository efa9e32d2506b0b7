// Test hook: the far side of a provided service. Calls its methods with raw bytes (with or
// without a reply function) and records the replies, and records the payloads of its events.
#pragma once

#include "vo/com/transport/transport.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vo::com::testing {

class Raw_requester {
public:
    struct Reply {
        std::uint16_t method;
        std::uint8_t code;
        transport::Bytes payload;
    };

    /// Reaches instance `instance` of `service` on the current runtime's transport.
    Raw_requester(std::string service, std::string instance);
    ~Raw_requester();
    Raw_requester(const Raw_requester&) = delete;
    Raw_requester& operator=(const Raw_requester&) = delete;

    /// Sends a request; its reply is recorded unless `want_reply` is false.
    void call(std::uint16_t method, transport::Bytes request, bool want_reply = true);
    std::vector<Reply> replies() const;

    /// Subscribes `event`; its payloads are recorded from then on.
    void subscribe(std::uint16_t event);
    void unsubscribe(std::uint16_t event);
    std::vector<transport::Bytes> payloads(std::uint16_t event) const;

    struct State;

private:
    transport::Instance_address m_address;
    std::shared_ptr<transport::Transport> m_transport;
    std::shared_ptr<State> m_state;
    std::map<std::uint16_t, std::shared_ptr<transport::Consumer>> m_consumers;
    std::map<std::uint16_t, transport::Subscriber_id> m_subscriptions;
};

}  // namespace vo::com::testing
