// Shared state of the state-management stand-in: the registered clients and the fake manager.
#pragma once

#include "ara/stm/detail/request_worker.h"
#include "ara/stm/testing/fake_state_manager.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ara::stm::detail {

class StateManagerCore {
public:
    /// The process-wide core; never destroyed.
    static StateManagerCore& instance();

    /// Throws std::invalid_argument when the instance already has a client.
    void registerClient(const std::string& instance, std::shared_ptr<RequestWorker> worker);
    /// Removes the instance's client when it is `worker`.
    void unregisterClient(const std::string& instance, const RequestWorker& worker);
    void confirm(const std::string& instance, std::uint32_t sequenceNumber, const std::string& state,
                 std::uint32_t result);

    void attachManager();
    void detachManager();
    bool send(const std::string& instance, std::uint32_t sequenceNumber, const std::string& state);
    bool hasClient(const std::string& instance) const;
    /// Waits until the instance has a client (`present`) or has none.
    bool waitForClient(const std::string& instance, std::chrono::milliseconds limit, bool present) const;
    std::vector<testing::Confirmation> confirmations() const;
    bool waitForConfirmations(std::size_t count, std::chrono::milliseconds limit) const;
    std::optional<testing::Confirmation> waitForConfirmation(const std::string& instance,
                                                             std::uint32_t sequenceNumber,
                                                             std::chrono::milliseconds limit) const;

private:
    StateManagerCore() = default;
    std::optional<testing::Confirmation> findConfirmation(const std::string& instance,
                                                          std::uint32_t sequenceNumber) const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, std::shared_ptr<RequestWorker>> m_clients;
    bool m_managerAlive = false;
    std::map<std::string, std::multiset<std::uint32_t>> m_openRequests;
    std::vector<testing::Confirmation> m_confirmations;
};

}  // namespace ara::stm::detail
