// State management's client of one component: receives state requests and confirms them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ara::stm {

namespace detail {
class RequestWorker;
class RequestSocketServer;
}

class ComponentClient;

/// Test hook: environment variable naming an instance whose registration is refused.
extern const char* const kRefusedInstanceVariable;

/// Called for every state request with the client, the request's sequence number and the state.
using StateRequestHandler = std::function<void(const ComponentClient&, std::uint32_t, std::string)>;

class ComponentClient {
public:
    /// Stops further requests (queued ones are dropped) and waits for a running handler to end;
    /// inside the handler itself it returns at once and the handler finishes on its own.
    ~ComponentClient();
    ComponentClient(const ComponentClient&) = delete;
    ComponentClient& operator=(const ComponentClient&) = delete;

    /// Confirms the request `sequenceNumber` for `state` with `result` (0 carried out). Callable
    /// from any thread; a number that was never requested is recorded and logged, not refused.
    void ConfirmComponentState(std::uint32_t sequenceNumber, const std::string& state, std::uint32_t result) const;

    const std::string& instance() const noexcept { return m_instance; }

private:
    friend std::unique_ptr<ComponentClient> createComponentClient(std::string, StateRequestHandler);
    explicit ComponentClient(std::string instance);

    std::string m_instance;
    std::shared_ptr<detail::RequestWorker> m_worker;
    std::unique_ptr<detail::RequestSocketServer> m_socket;
};

/// Registers the component `instance` with state management. From the moment it returns,
/// requests reach `handler` one at a time, in order, on a thread of state management (never
/// on the sender's). Throws std::invalid_argument when a client of this instance already exists
/// or the handler is empty. When kRequestSocketFolderVariable names a folder, the first client
/// of the process also takes requests from the request socket there (request_socket.h).
/// Test builds refuse the instance that kRefusedInstanceVariable names (std::runtime_error).
std::unique_ptr<ComponentClient> createComponentClient(std::string instance, StateRequestHandler handler);

}  // namespace ara::stm
