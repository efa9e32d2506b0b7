// Settings of the communication runtime; the defaults are those of a normal run.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace vo::com::transport {
class Transport;
}

namespace vo::com::runtime {

struct Runtime_settings {
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// Workers of thread pool 0; 0 means the number of processors, at least 2.
    std::size_t pool_workers = 0;
    /// How long a method call waits for its reply before it fails with code 0x86.
    std::chrono::milliseconds reply_time_limit{5000};
    /// The transport; null gives the in-process transport.
    std::shared_ptr<transport::Transport> transport;
    /// Path of the SOME/IP deployment file; the interfaces it names go over SOME/IP, the others
    /// stay on the transport above. Empty: the file that the environment variable
    /// POS_SOMEIP_DEPLOYMENT names, else no deployment.
    std::string someip_deployment;
    /// Clock of the handler deadline guards; null gives the steady clock.
    Clock clock;
};

}  // namespace vo::com::runtime
