/*
 * Gives a test the manager's side of state management by forwarding each call to the process-wide
 * StateManagerCore. The object holds no data of its own: clients and confirmations live in the
 * core. Construction attaches the manager to the core and destruction detaches it, so the object's
 * lifetime brackets the time in which the manager counts as present.
 */
#include "ara/stm/testing/fake_state_manager.h"

#include "ara/stm/detail/state_manager_core.h"

namespace ara::stm::testing {

namespace {
detail::StateManagerCore& core() { return detail::StateManagerCore::instance(); }
}  // namespace

// If attachManager throws, the object never comes to life and its destructor does not run, so a
// refused second manager does not detach the first.
FakeStateManager::FakeStateManager() { core().attachManager(); }

FakeStateManager::~FakeStateManager() { core().detachManager(); }

bool FakeStateManager::send(const std::string& instance, std::uint32_t sequenceNumber, const std::string& state)
{
    return core().send(instance, sequenceNumber, state);
}

bool FakeStateManager::hasClient(const std::string& instance) const { return core().hasClient(instance); }

bool FakeStateManager::waitForClient(const std::string& instance, std::chrono::milliseconds limit) const
{
    // The last argument is the presence to wait for; waitForClientGone makes the same call with
    // false.
    return core().waitForClient(instance, limit, true);
}

bool FakeStateManager::waitForClientGone(const std::string& instance, std::chrono::milliseconds limit) const
{
    return core().waitForClient(instance, limit, false);
}

std::vector<Confirmation> FakeStateManager::confirmations() const { return core().confirmations(); }

bool FakeStateManager::waitForConfirmations(std::size_t count, std::chrono::milliseconds limit) const
{
    return core().waitForConfirmations(count, limit);
}

std::optional<Confirmation> FakeStateManager::waitForConfirmation(const std::string& instance,
                                                                  std::uint32_t sequenceNumber,
                                                                  std::chrono::milliseconds limit) const
{
    return core().waitForConfirmation(instance, sequenceNumber, limit);
}

}  // namespace ara::stm::testing
