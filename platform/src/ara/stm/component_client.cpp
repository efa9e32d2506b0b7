#include "ara/stm/component_client.h"

#include "ara/stm/detail/request_socket_server.h"
#include "ara/stm/detail/request_worker.h"
#include "ara/stm/detail/state_manager_core.h"
#include "ara/stm/detail/stm_log.h"

#include "ara/stm/request_socket.h"

#include <cstdlib>
#include <stdexcept>

namespace ara::stm {

const char* const kRefusedInstanceVariable = "POS_STM_REFUSED_INSTANCE";

namespace {

const char* setting(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

/// The request socket of the first client while the setting names a folder; none when it is
/// unset or cannot be opened (logged).
std::unique_ptr<detail::RequestSocketServer> openRequestSocket(const std::string& instance)
{
    const char* folder = setting(kRequestSocketFolderVariable);
    if (folder == nullptr) {
        return nullptr;
    }
    try {
        return std::make_unique<detail::RequestSocketServer>(folder, instance);
    } catch (const std::exception& error) {
        detail::stmLog().LogError() << "no request socket:" << error.what();
        return nullptr;
    }
}

}  // namespace

ComponentClient::ComponentClient(std::string instance) : m_instance(std::move(instance)) {}

ComponentClient::~ComponentClient()
{
    m_socket.reset();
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
#ifdef POS_TEST_HOOKS
    if (const char* refused = setting(kRefusedInstanceVariable); refused != nullptr && instance == refused) {
        throw std::runtime_error("state management refuses the component " + instance);
    }
#endif
    std::unique_ptr<ComponentClient> client(new ComponentClient(std::move(instance)));
    auto worker = std::make_shared<detail::RequestWorker>(*client, std::move(handler));
    detail::StateManagerCore::instance().registerClient(client->instance(), worker);
    client->m_worker = worker;
    worker->start();
    client->m_socket = openRequestSocket(client->instance());
    detail::stmLog().LogInfo() << "component client created for" << client->instance();
    return client;
}

}  // namespace ara::stm
