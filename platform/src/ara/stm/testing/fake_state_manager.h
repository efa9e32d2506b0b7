// Test hook of state management: plays the platform's state manager towards component clients.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ara::stm::testing {

struct Confirmation {
    std::string instance;
    std::uint32_t sequenceNumber;
    std::string state;
    std::uint32_t result;
    std::chrono::nanoseconds time;  ///< the platform time base's time of the confirmation
    bool known;                     ///< false when no open request had this sequence number
};

/// While alive, sends state requests to component clients and records every confirmation.
/// Only one may be alive at a time (a second one throws std::logic_error).
class FakeStateManager {
public:
    FakeStateManager();
    ~FakeStateManager();
    FakeStateManager(const FakeStateManager&) = delete;
    FakeStateManager& operator=(const FakeStateManager&) = delete;

    /// Queues the request for the client of `instance` and returns at once; false when that
    /// instance has no client.
    bool send(const std::string& instance, std::uint32_t sequenceNumber, const std::string& state);
    bool hasClient(const std::string& instance) const;
    /// Waits until the instance has a client or `limit` has passed; true when it has one.
    bool waitForClient(const std::string& instance, std::chrono::milliseconds limit) const;
    /// Waits until the instance has no client (a destroyed client deregisters before it waits for
    /// its handler) or `limit` has passed; true when it has none.
    bool waitForClientGone(const std::string& instance, std::chrono::milliseconds limit) const;

    /// Every confirmation so far, in the order they arrived.
    std::vector<Confirmation> confirmations() const;
    /// Waits until at least `count` confirmations have arrived or `limit` has passed.
    bool waitForConfirmations(std::size_t count, std::chrono::milliseconds limit) const;
    /// Waits for the first confirmation of `sequenceNumber` by `instance`.
    std::optional<Confirmation> waitForConfirmation(const std::string& instance, std::uint32_t sequenceNumber,
                                                    std::chrono::milliseconds limit) const;
};

}  // namespace ara::stm::testing
