/*
 * Turns watches on the transport into searches that report service handles. The finder and its
 * searches hold the transport weakly, so neither keeps it alive, and they lock the pointer before
 * each use.
 */
#include "vo/com/runtime/service_finder.h"

namespace vo::com::runtime {

Service_finder::Search::Search(std::weak_ptr<transport::Transport> transport, transport::Watch_id id)
    : m_transport(std::move(transport)), m_id(id)
{
}

Service_finder::Search::~Search() { stop(); }

void Service_finder::Search::stop()
{
    // stop() can be called by hand and again by the destructor; the flag makes the second call do
    // nothing, so the id is unwatched at most once.
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    if (auto transport = m_transport.lock()) {
        transport->unwatch(m_id);
    }
}

Service_finder::Service_finder(std::shared_ptr<transport::Transport> transport) : m_transport(std::move(transport)) {}

std::unique_ptr<Service_finder::Search> Service_finder::start_find(const std::string& service,
                                                                   const std::string& instance, Handler handler)
{
    auto transport = m_transport.lock();
    if (!transport) {
        // With the transport gone the caller still gets a search, but its handler is never called.
        // The empty pointer makes stop() skip the unwatch, so the id 0 is not used.
        return std::make_unique<Search>(std::weak_ptr<transport::Transport>(), 0);
    }
    // The callback captures a weak pointer, because a strong one inside a callback that the
    // transport keeps would make the transport own itself.
    std::weak_ptr<transport::Transport> weak = transport;
    const auto id = transport->watch(
        service, instance, [service, weak, handler = std::move(handler)](const std::vector<std::string>& instances) {
            std::vector<zu::com::runtime::Service_handle> handles;
            handles.reserve(instances.size());
            for (const auto& name : instances) {
                handles.emplace_back(service, name, weak);
            }
            handler(std::move(handles));
        });
    return std::make_unique<Search>(transport, id);
}

}  // namespace vo::com::runtime
