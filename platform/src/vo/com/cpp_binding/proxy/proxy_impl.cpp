/*
 * Runs a service search and delivers its results on a strand over thread pool 0. The finder's
 * callback only posts to that strand; the posted task traces the found instances and then calls
 * the user's handler under a Handler_guard. The returned handle owns the search and the strand,
 * while the callback holds the strand weakly, so ending the handle cuts off delivery.
 */
#include "vo/com/cpp_binding/proxy/proxy_impl.h"

#include "vo/com/cpp_binding/handler_guard.h"
#include "vo/com/cpp_binding/incident.h"
#include "vo/com/runtime/component_singleton.h"

namespace vo::com::cpp_binding::proxy {

namespace {

constexpr const char* kStartIncident = "Find_service_start";
constexpr const char* kStopIncident = "Find_service_stop";
constexpr const char* kResultIncident = "Find_service_result";
constexpr const char* kFindPerformanceIncident = "Find_service_handler_performance";
constexpr const char* kFindExceptionIncident = "Find_service_handler_exception";
constexpr long kFindServiceHandlerBudgetMs = 500;

Incident findIncident(const char* id, const std::string& service, const std::string& instance, std::uint32_t number)
{
    Incident incident(id);
    incident.service(service).instance(instance).add("find_service_id", number);
    return incident;
}

}  // namespace

Find_service_handle::Find_service_handle(std::uint32_t number, std::string service,
                                         std::unique_ptr<runtime::Service_finder::Search> search,
                                         std::shared_ptr<Strand> strand)
    : m_number(number), m_service(std::move(service)), m_search(std::move(search)), m_strand(std::move(strand))
{
}

// A moved-from handle has null pointers, so its end() does nothing and the search lives on in the
// new owner.
Find_service_handle::~Find_service_handle() { end(); }

Find_service_handle& Find_service_handle::operator=(Find_service_handle&& other) noexcept
{
    // Without this check a self-move would stop the handle's own search.
    if (this != &other) {
        end();
        m_number = other.m_number;
        m_service = std::move(other.m_service);
        m_search = std::move(other.m_search);
        m_strand = std::move(other.m_strand);
    }
    return *this;
}

void Find_service_handle::end() noexcept
{
    // The search is stopped before the strand, so the source of new results closes first. Neither
    // pointer is reset: destroying a handle after stop() calls both stops a second time.
    if (m_search) {
        m_search->stop();
    }
    if (m_strand) {
        m_strand->stop();
    }
}

void Find_service_handle::stop()
{
    if (trace_enabled(ara::log::LogLevel::kInfo)) {
        Incident(kStopIncident).service(m_service).add("find_service_id", m_number).write(ara::log::LogLevel::kInfo);
    }
    end();
}

Find_service_handle start_find_service(const std::string& service, std::uint32_t number, Find_service_handler handler,
                                       const zu::com::runtime::Instance_id& instance)
{
    auto core = runtime::Component_singleton::core();
    auto strand = std::make_shared<Strand>(core->pools->get(0));
    const std::string instanceText = instance.to_string();
    if (trace_enabled(ara::log::LogLevel::kInfo)) {
        findIncident(kStartIncident, service, instanceText, number).write(ara::log::LogLevel::kInfo);
    }
    // The incident lambda copies the service, instance and number because it is called from
    // results that run after this function has returned.
    auto guard = std::make_shared<Handler_guard>(Handler_guard{
        kFindServiceHandlerBudgetMs, kFindPerformanceIncident, kFindExceptionIncident,
        [service, instanceText, number](const char* id) { return findIncident(id, service, instanceText, number); },
        core->clock});
    // A strong pointer in the callback would let the finder keep the strand alive after the handle
    // has gone.
    std::weak_ptr<Strand> weakStrand = strand;
    // Posted tasks share this one handler object, so state kept in it carries over from one result
    // to the next.
    auto shared = std::make_shared<Find_service_handler>(std::move(handler));
    auto search = core->finder->start_find(
        service, instanceText, [weakStrand, shared, guard](std::vector<zu::com::runtime::Service_handle> handles) {
            auto target = weakStrand.lock();
            if (!target) {
                return;
            }
            target->post([shared, guard, handles = std::move(handles)] {
                if (trace_enabled(ara::log::LogLevel::kInfo)) {
                    nlohmann::json list = nlohmann::json::array();
                    for (const auto& handle : handles) {
                        list.push_back(handle.instance());
                    }
                    guard->header(kResultIncident).data("vector", std::move(list)).write(ara::log::LogLevel::kInfo);
                }
                // The handler takes its list by value and therefore gets a copy; the captured list
                // is const in this lambda.
                run_guarded([&] { (*shared)(handles); }, *guard);
            });
        });
    return Find_service_handle(number, service, std::move(search), std::move(strand));
}

}  // namespace vo::com::cpp_binding::proxy
