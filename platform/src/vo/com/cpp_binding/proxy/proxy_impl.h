// Find-service of a service interface type of the generated form (README): searches run their
// handler on a strand of thread pool 0 with the whole list of offered instances.
#pragma once

#include "vo/com/cpp_binding/logger.h"
#include "vo/com/runtime/service_finder.h"
#include "vo/com/strand.h"
#include "zu/com/runtime/instance_id.h"
#include "zu/com/runtime/service_handle.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vo::com::cpp_binding::proxy {

using Find_service_handler = std::function<void(std::vector<zu::com::runtime::Service_handle>)>;

/// One running search: its number (counted per service interface from 0), the search and the
/// strand its results run on. Destroying it stops the search and the strand, silently.
class Find_service_handle {
public:
    Find_service_handle(std::uint32_t number, std::string service, std::unique_ptr<runtime::Service_finder::Search> search,
                        std::shared_ptr<Strand> strand);
    ~Find_service_handle();
    Find_service_handle(Find_service_handle&&) noexcept = default;
    /// Ends the search this handle held before taking the other one's.
    Find_service_handle& operator=(Find_service_handle&& other) noexcept;

    std::uint32_t number() const noexcept { return m_number; }
    const std::string& service() const noexcept { return m_service; }
    const std::shared_ptr<Strand>& strand() const noexcept { return m_strand; }

    /// Traces "Find_service_stop", ends the search and stops the strand: later results are
    /// dropped and a running handler is waited for unless called in it.
    void stop();

private:
    void end() noexcept;

    std::uint32_t m_number;
    std::string m_service;
    std::unique_ptr<runtime::Service_finder::Search> m_search;
    std::shared_ptr<Strand> m_strand;
};

/// Starts a search for `service`; the untyped work of Proxy_impl.
Find_service_handle start_find_service(const std::string& service, std::uint32_t number, Find_service_handler handler,
                                       const zu::com::runtime::Instance_id& instance);

template <typename Service>
class Proxy_impl {
public:
    using Handle_type = zu::com::runtime::Service_handle;

    /// Traces "Find_service_start" and reports every offered instance named by `instance`
    /// ("*": any), at once and after each offer or withdrawal, to `handler` on a new strand.
    static Find_service_handle start_find_service(Find_service_handler handler, const zu::com::runtime::Instance_id& instance,
                                                  Logger& /*logger*/)
    {
        static std::atomic<std::uint32_t> counter{0};
        return proxy::start_find_service(Service::kName, counter.fetch_add(1), std::move(handler), instance);
    }

    static void stop_find_service(Find_service_handle& handle) { handle.stop(); }
};

}  // namespace vo::com::cpp_binding::proxy
