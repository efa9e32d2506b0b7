/*
 * Assembles the runtime core of the process and publishes it in a global that binding objects
 * reach through core(). The constructor fills a core of its own, then checks and sets the global
 * under the mutex, so of two runtimes built at the same time just one is published. The destructor
 * unpublishes the core before closing its transport and pools; whoever still holds the shared
 * pointer keeps the closed core in memory.
 */
#include "vo/com/runtime/component_singleton.h"

#include "vo/com/exceptions.h"
#include "vo/com/someip/routing_transport.h"
#include "vo/com/transport/in_process_transport.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vo::com::runtime {

namespace {

std::mutex g_mutex;
std::shared_ptr<Runtime_core> g_core;

/// Names the deployment file of a runtime whose settings name none.
constexpr const char* kDeploymentVariable = "POS_SOMEIP_DEPLOYMENT";

// hardware_concurrency() may return 0 when the count is unknown, which the lower bound turns into
// 2; 1 also gives 2, and 8 stays 8.
std::size_t defaultWorkers() { return std::max<std::size_t>(2, std::thread::hardware_concurrency()); }

std::string deploymentPath(const Runtime_settings& settings)
{
    if (!settings.someip_deployment.empty()) {
        return settings.someip_deployment;
    }
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    const char* path = std::getenv(kDeploymentVariable);
    return path ? path : "";
}

}  // namespace

Component_singleton::Component_singleton(std::string name, bool /*deployment*/, Runtime_settings settings)
    : m_name(std::move(name)), m_core(std::make_shared<Runtime_core>())
{
    m_core->pools = std::make_shared<Thread_pool_factory>(settings.pool_workers ? settings.pool_workers
                                                                                : defaultWorkers());
    m_core->transport = someip::make_runtime_transport(
        settings.transport ? settings.transport
                           : std::make_shared<transport::In_process_transport>(settings.reply_time_limit),
        deploymentPath(settings));
    m_core->finder = std::make_shared<Service_finder>(m_core->transport);
    m_core->clock = settings.clock ? settings.clock : [] { return std::chrono::steady_clock::now(); };
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_core) {
        // The destructor does not run for an object whose constructor throws, so the transport and
        // the pool made above are shut down here.
        m_core->transport->close();
        m_core->pools->shutdown();
        throw Illegal_state_exception("The communication runtime exists already");
    }
    g_core = m_core;
}

Component_singleton::~Component_singleton()
{
    {
        // The mutex is released before the close, so a thread that calls core() meanwhile gets the
        // exception instead of waiting for the shutdown.
        std::lock_guard<std::mutex> lock(g_mutex);
        g_core.reset();
    }
    m_core->transport->close();
    m_core->pools->shutdown();
}

std::shared_ptr<Runtime_core> Component_singleton::core()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_core) {
        throw Illegal_state_exception("No communication runtime");
    }
    return g_core;
}

std::shared_ptr<Thread_pool_factory> Component_singleton::get_thread_pool_factory() { return core()->pools; }

std::shared_ptr<Service_finder> Component_singleton::get_service_finder() { return core()->finder; }

}  // namespace vo::com::runtime
