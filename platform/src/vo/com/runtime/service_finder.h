// Finds offered instances of a service interface on the runtime's transport.
#pragma once

#include "vo/com/transport/transport.h"
#include "zu/com/runtime/service_handle.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vo::com::runtime {

class Service_finder {
public:
    using Handler = std::function<void(std::vector<zu::com::runtime::Service_handle>)>;

    /// A running search; destroying it ends the search.
    class Search {
    public:
        Search(std::weak_ptr<transport::Transport> transport, transport::Watch_id id);
        ~Search();
        Search(const Search&) = delete;
        Search& operator=(const Search&) = delete;

        void stop();

    private:
        std::weak_ptr<transport::Transport> m_transport;
        transport::Watch_id m_id;
        bool m_stopped = false;
    };

    explicit Service_finder(std::shared_ptr<transport::Transport> transport);

    /// Reports the handles of the matching instances to `handler` at once and after every change,
    /// on a receive thread of the transport.
    std::unique_ptr<Search> start_find(const std::string& service, const std::string& instance, Handler handler);

    std::shared_ptr<transport::Transport> transport() const { return m_transport.lock(); }

private:
    std::weak_ptr<transport::Transport> m_transport;
};

}  // namespace vo::com::runtime
