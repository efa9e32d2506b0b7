#include "ara/stm/component_client.h"

#include "ara/stm/detail/request_worker.h"
#include "ara/stm/detail/state_manager_core.h"
#include "ara/stm/detail/stm_log.h"

#include <stdexcept>

namespace ara::stm {

ComponentClient::ComponentClient(std::string instance) : m_instance(std::move(instance)) {}

ComponentClient::~ComponentClient()
{
    if (!m_worker) {
        return;  // its registration was refused
    }
    detail::StateManagerCore::instance().unregisterClient(m_instance, *m_worker);
    m_worker->stop();
}

void ComponentClient::ConfirmComponentState(std::uint32_t sequenceNumber, const std::string& state,
                                            std::uint32_t result) const
{
    detail::StateManagerCore::instance().confirm(m_instance, sequenceNumber, state, result);
}

std::unique_ptr<ComponentClient> createComponentClient(std::string instance, StateRequestHandler handler)
{
    if (!handler) {
        throw std::invalid_argument("a component client needs a state request handler");
    }
    std::unique_ptr<ComponentClient> client(new ComponentClient(std::move(instance)));
    auto worker = std::make_shared<detail::RequestWorker>(*client, std::move(handler));
    detail::StateManagerCore::instance().registerClient(client->instance(), worker);
    client->m_worker = worker;
    worker->start();
    detail::stmLog().LogInfo() << "component client created for" << client->instance();
    return client;
}

}  // namespace ara::stm
