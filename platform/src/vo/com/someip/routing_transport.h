// The transport of a runtime with a SOME/IP deployment: the interfaces the deployment names go over
// SOME/IP, every other interface stays on the in-process transport.
#pragma once

#include "vo/com/someip/someip_transport.h"
#include "vo/com/transport/transport.h"

#include <memory>
#include <set>
#include <string>

namespace vo::com::someip {

class Routing_transport : public transport::Transport {
public:
    Routing_transport(std::shared_ptr<transport::Transport> local, std::shared_ptr<Someip_transport> wire);

    std::uint8_t serialization_kind() const noexcept override { return 0; }

    transport::Watch_id watch(const std::string& service, const std::string& instance_filter,
                              transport::Availability_handler handler) override;
    void unwatch(transport::Watch_id id) override;
    bool is_available(const transport::Instance_address& address) const override;

    void offer(const transport::Instance_address& address, std::shared_ptr<transport::Provider> provider) override;
    void stop_offer(const transport::Instance_address& address) override;
    void notify(const transport::Instance_address& address, std::uint16_t event, std::uint32_t status,
                transport::Bytes payload) override;
    void notify_one(const transport::Instance_address& address, std::uint16_t event,
                    transport::Subscriber_id subscriber, std::uint32_t status, transport::Bytes payload) override;

    transport::Subscriber_id subscribe(const transport::Instance_address& address, std::uint16_t event,
                                       std::weak_ptr<transport::Consumer> consumer) override;
    void unsubscribe(transport::Subscriber_id id) override;
    void request(const transport::Instance_address& address, std::uint16_t method, transport::Bytes payload,
                 transport::Reply_handler reply) override;

    void close() override;
    std::uint64_t wait_until_idle() override;

    const std::shared_ptr<Someip_transport>& wire() const noexcept { return m_wire; }

private:
    /// The transport that carries `service`.
    transport::Transport& route(const std::string& service) const;
    bool deployed(const std::string& service) const { return m_deployed.count(service) > 0; }
    /// Ids of the two transports told apart by their lowest bit (1: SOME/IP).
    static std::uint64_t tag(std::uint64_t id, bool wire) { return id << 1 | (wire ? 1u : 0u); }
    transport::Transport& owner(std::uint64_t tagged) const;

    const std::shared_ptr<transport::Transport> m_local;
    const std::shared_ptr<Someip_transport> m_wire;
    std::set<std::string> m_deployed;
};

/// The transport of a runtime: `local` alone without a deployment path, else the routing of the
/// deployment read from that file (throws Deployment_error).
std::shared_ptr<transport::Transport> make_runtime_transport(std::shared_ptr<transport::Transport> local,
                                                             const std::string& deployment_path);

}  // namespace vo::com::someip
