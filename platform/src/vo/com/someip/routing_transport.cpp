#include "vo/com/someip/routing_transport.h"

namespace vo::com::someip {

Routing_transport::Routing_transport(std::shared_ptr<transport::Transport> local, std::shared_ptr<Someip_transport> wire)
    : m_local(std::move(local)), m_wire(std::move(wire))
{
    for (const Service_deployment& d : m_wire->deployment().services) {
        m_deployed.insert(d.interface);
    }
}

transport::Transport& Routing_transport::route(const std::string& service) const
{
    return deployed(service) ? static_cast<transport::Transport&>(*m_wire) : *m_local;
}

transport::Transport& Routing_transport::owner(std::uint64_t tagged) const
{
    return tagged & 1u ? static_cast<transport::Transport&>(*m_wire) : *m_local;
}

transport::Watch_id Routing_transport::watch(const std::string& service, const std::string& instance_filter,
                                             transport::Availability_handler handler)
{
    return tag(route(service).watch(service, instance_filter, std::move(handler)), deployed(service));
}

void Routing_transport::unwatch(transport::Watch_id id) { owner(id).unwatch(id >> 1); }

bool Routing_transport::is_available(const transport::Instance_address& address) const
{
    return route(address.service).is_available(address);
}

void Routing_transport::offer(const transport::Instance_address& address, std::shared_ptr<transport::Provider> provider)
{
    route(address.service).offer(address, std::move(provider));
}

void Routing_transport::stop_offer(const transport::Instance_address& address)
{
    route(address.service).stop_offer(address);
}

void Routing_transport::notify(const transport::Instance_address& address, std::uint16_t event, std::uint32_t status,
                               transport::Bytes payload)
{
    route(address.service).notify(address, event, status, std::move(payload));
}

void Routing_transport::notify_one(const transport::Instance_address& address, std::uint16_t event,
                                   transport::Subscriber_id subscriber, std::uint32_t status, transport::Bytes payload)
{
    route(address.service).notify_one(address, event, subscriber, status, std::move(payload));
}

transport::Subscriber_id Routing_transport::subscribe(const transport::Instance_address& address, std::uint16_t event,
                                                      std::weak_ptr<transport::Consumer> consumer)
{
    return tag(route(address.service).subscribe(address, event, std::move(consumer)), deployed(address.service));
}

void Routing_transport::unsubscribe(transport::Subscriber_id id) { owner(id).unsubscribe(id >> 1); }

void Routing_transport::request(const transport::Instance_address& address, std::uint16_t method,
                                transport::Bytes payload, transport::Reply_handler reply)
{
    route(address.service).request(address, method, std::move(payload), std::move(reply));
}

void Routing_transport::close()
{
    m_wire->close();
    m_local->close();
}

std::uint64_t Routing_transport::wait_until_idle()
{
    return m_wire->wait_until_idle() + m_local->wait_until_idle();
}

std::shared_ptr<transport::Transport> make_runtime_transport(std::shared_ptr<transport::Transport> local,
                                                             const std::string& deployment_path)
{
    if (deployment_path.empty()) {
        return local;
    }
    auto wire = std::make_shared<Someip_transport>(load_deployment(deployment_path));
    return std::make_shared<Routing_transport>(std::move(local), std::move(wire));
}

}  // namespace vo::com::someip
