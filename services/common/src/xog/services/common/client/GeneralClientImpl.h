// The frame of every required-service client: finds any instance of the service, makes a new
// proxy on the first offered instance of every non-empty result and runs the client's on-connect
// function on it; the common receive step and stop of the clients.
#pragma once

#include "xog/services/common/client/HandlerGate.h"

#include "ara/log/logging.h"
#include "vo/com/cpp_binding/logger.h"
#include "vo/com/cpp_binding/proxy/proxy_impl.h"
#include "zu/com/runtime/instance_id.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace xog::services::common {

inline constexpr const char* kAnyInstance = "*";
inline constexpr const char* kInstanceText = "generalClientImpl: Instance ";
inline constexpr const char* kAvailableText = " is available";
inline constexpr const char* kConnectedText = "generalClientImpl: connected to instance ";

/// Held as the first part of a client. The client's destructor calls shutdown() before its own
/// members (the consumers) go, so that no handler runs on a client that is being destroyed.
template <typename Proxy>
class GeneralClientImpl {
public:
    using Handle_type = typename Proxy::Handle_type;
    using FindServiceHandle = vo::com::cpp_binding::proxy::Find_service_handle;

    GeneralClientImpl() = default;
    ~GeneralClientImpl() { shutdown(); }
    GeneralClientImpl(const GeneralClientImpl&) = delete;
    GeneralClientImpl& operator=(const GeneralClientImpl&) = delete;

    /// Starts the search for any instance; `onConnect` runs under m_mutex after each new proxy.
    template <typename F>
    void init(F&& onConnect)
    {
        std::function<void(std::vector<Handle_type>)> handler =
            [this, connect = std::decay_t<F>(std::forward<F>(onConnect))](std::vector<Handle_type> handles) mutable {
                onFindServiceResult(handles, connect);
            };
        m_findService = std::make_unique<FindServiceHandle>(Proxy::start_find_service(
            std::move(handler), zu::com::runtime::Instance_id(kAnyInstance), ara::com::logger()));
    }

    /// False until a search result lists an instance; false again after one that lists none.
    bool serviceAvailable() const { return m_serviceAvailable.load(); }

    /// The current proxy, whole: the old or the new one while a connection replaces it.
    std::shared_ptr<Proxy> proxy() const { return std::atomic_load(&m_proxy); }

    /// The common receive step of a field: fetch on the current proxy, then hand `pick` of the
    /// newest non-empty sample to `consumer`. An empty consumer, cache or sample delivers nothing.
    template <typename Field, typename Consumer, typename Pick>
    void receive(Field Proxy::*field, const Consumer& consumer, Pick&& pick)
    {
        const HandlerGate::Scope scope(m_gate);
        if (!scope) {
            return;
        }
        const std::shared_ptr<Proxy> current = proxy();  // kept for the whole run
        if (!current) {
            return;
        }
        auto& f = (*current).*field;
        f.GetNewSamples();
        if (!consumer) {
            return;
        }
        const auto cached = f.GetCachedSamples();
        if (cached.empty() || !cached.front() || cached.front()->empty()) {
            return;
        }
        consumer(pick(*cached.front()));
    }

    /// The common stop: `unsubscribe(proxy)` when a proxy exists; the search is stopped whenever
    /// it was started. Proxy and search handle stay until the client goes.
    template <typename F>
    void deinit(F&& unsubscribe)
    {
        if (const std::shared_ptr<Proxy> current = proxy()) {
            unsubscribe(*current);
        }
        if (m_findService) {
            Proxy::stop_find_service(*m_findService);
        }
    }

    /// Ends the search, waits for running handlers and releases the proxy; idempotent.
    void shutdown()
    {
        m_findService.reset();
        m_gate.close();
        std::atomic_store(&m_proxy, std::shared_ptr<Proxy>());
    }

protected:
    std::shared_ptr<Proxy> m_proxy;
    std::mutex m_mutex;
    std::unique_ptr<FindServiceHandle> m_findService;

private:
    template <typename F>
    void onFindServiceResult(const std::vector<Handle_type>& handles, F& connect)
    {
        for (const Handle_type& handle : handles) {
            ara::log::LogInfo() << std::string(kInstanceText) + handle.get_instance_id().to_string() + kAvailableText;
        }
        if (handles.empty()) {
            m_serviceAvailable = false;
            return;
        }
        m_serviceAvailable = true;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto fresh = std::make_shared<Proxy>(handles.front());
        const std::shared_ptr<Proxy> previous = std::atomic_exchange(&m_proxy, std::move(fresh));
        ara::log::LogInfo() << std::string(kConnectedText) + handles.front().get_instance_id().to_string();
        connect();
    }

    HandlerGate m_gate;
    std::atomic<bool> m_serviceAvailable{false};
};

}  // namespace xog::services::common
