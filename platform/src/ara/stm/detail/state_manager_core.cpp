#include "ara/stm/detail/state_manager_core.h"

#include "ara/stm/detail/stm_log.h"
#include "ara/time/slave_time_base.h"

#include <stdexcept>

namespace ara::stm::detail {

StateManagerCore& StateManagerCore::instance()
{
    static StateManagerCore* const core = new StateManagerCore();  // intentionally never destroyed
    return *core;
}

void StateManagerCore::registerClient(const std::string& instance, std::shared_ptr<RequestWorker> worker)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_clients.emplace(instance, std::move(worker)).second) {
        throw std::invalid_argument("a component client of this instance exists already: " + instance);
    }
    m_changed.notify_all();
}

void StateManagerCore::unregisterClient(const std::string& instance, const RequestWorker& worker)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto client = m_clients.find(instance);
    if (client != m_clients.end() && client->second.get() == &worker) {
        m_clients.erase(client);
    }
    m_changed.notify_all();
}

void StateManagerCore::confirm(const std::string& instance, std::uint32_t sequenceNumber,
                               const std::string& state, std::uint32_t result)
{
    const auto now = ara::time::SynchronizedSlaveTimeBase().GetCurrentTime();
    stmLog().LogInfo() << "ConfirmComponentState instance" << instance << "seqNum" << sequenceNumber << "state"
                       << state << "result" << result;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_managerAlive) {
        return;
    }
    auto& open = m_openRequests[instance];
    const auto request = open.find(sequenceNumber);
    const bool known = request != open.end();
    if (known) {
        open.erase(request);
    } else {
        stmLog().LogWarn() << "confirmation of an unknown sequence number" << sequenceNumber << "from" << instance;
    }
    m_confirmations.push_back(testing::Confirmation{instance, sequenceNumber, state, result, now, known});
    m_changed.notify_all();
}

void StateManagerCore::attachManager()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_managerAlive) {
        throw std::logic_error("a fake state manager is already alive");
    }
    m_managerAlive = true;
    m_openRequests.clear();
    m_confirmations.clear();
}

void StateManagerCore::detachManager()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_managerAlive = false;
    m_openRequests.clear();
    m_confirmations.clear();
}

bool StateManagerCore::send(const std::string& instance, std::uint32_t sequenceNumber, const std::string& state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto client = m_clients.find(instance);
    if (client == m_clients.end() || !client->second->post(sequenceNumber, state)) {
        stmLog().LogWarn() << "no component client for the state request" << sequenceNumber << state << "to"
                           << instance;
        return false;
    }
    m_openRequests[instance].insert(sequenceNumber);
    return true;
}

bool StateManagerCore::hasClient(const std::string& instance) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clients.count(instance) > 0;
}

bool StateManagerCore::waitForClient(const std::string& instance, std::chrono::milliseconds limit,
                                     bool present) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return (m_clients.count(instance) > 0) == present; });
}

std::vector<testing::Confirmation> StateManagerCore::confirmations() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_confirmations;
}

bool StateManagerCore::waitForConfirmations(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_confirmations.size() >= count; });
}

std::optional<testing::Confirmation> StateManagerCore::waitForConfirmation(const std::string& instance,
                                                                           std::uint32_t sequenceNumber,
                                                                           std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    std::optional<testing::Confirmation> found;
    m_changed.wait_for(lock, limit, [&] {
        found = findConfirmation(instance, sequenceNumber);
        return found.has_value();
    });
    return found;
}

std::optional<testing::Confirmation> StateManagerCore::findConfirmation(const std::string& instance,
                                                                        std::uint32_t sequenceNumber) const
{
    for (const auto& confirmation : m_confirmations) {
        if (confirmation.instance == instance && confirmation.sequenceNumber == sequenceNumber) {
            return confirmation;
        }
    }
    return std::nullopt;
}

}  // namespace ara::stm::detail
