// The far side of a service interface offered with raw payload bytes, outside the generated
// skeletons: for a tool that plays recorded samples and replies of a service to its consumers.
#pragma once

#include "vo/com/transport/transport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vo::com::runtime {

class Raw_service {
public:
    /// Receives every call of a method of an offered instance; `reply` is empty when the caller
    /// wants no reply, else it is to be called once. Runs on the transport's receive thread.
    using Request_handler = std::function<void(const std::string& instance, std::uint16_t method,
                                               const transport::Bytes& request, transport::Reply_function reply)>;

    /// A service of interface `service` on the current runtime's transport; calls go to `handler`
    /// (without one, a call that wants a reply gets code 0 and no payload). Throws
    /// Illegal_state_exception when no runtime exists.
    explicit Raw_service(std::string service, Request_handler handler = {});
    ~Raw_service();
    Raw_service(const Raw_service&) = delete;
    Raw_service& operator=(const Raw_service&) = delete;

    /// Throws Invalid_argument_exception when the instance is offered already.
    void offer(const std::string& instance);
    void stop_offer(const std::string& instance);
    /// Sends `payload` with `status` on `event` of `instance` to its subscribers.
    void send(const std::string& instance, std::uint16_t event, transport::Bytes payload, std::uint32_t status = 0);
    /// How many subscriptions of `event` of `instance` the transport announced so far.
    std::size_t subscriptions(const std::string& instance, std::uint16_t event) const;

    struct State;

private:
    std::string m_service;
    std::shared_ptr<State> m_state;
    std::shared_ptr<transport::Transport> m_transport;
};

}  // namespace vo::com::runtime
