// Test double of the diagnosis service whose monitor timer is not started: the test runs
// checkMonitors itself on the manual clock. It records the periods the timer would get, and can
// act out a system that has no thread left for the event sends.
#pragma once

#include "xog/services/diag/service/diagnosisServiceImpl.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <system_error>
#include <vector>

namespace diagnosisService::testing {

class ManualTickDiagnosis : public diagnosisServiceImpl {
public:
    /// While set, starting a send thread fails as an exhausted system makes it fail.
    std::atomic<bool> noThreads{false};
    std::vector<std::int64_t> timerPeriods;

protected:
    void startMonitorTimer(std::int64_t periodMs) override { timerPeriods.push_back(periodMs); }
    std::future<void> launchSend(std::function<void()> send) override
    {
        if (noThreads.load()) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return diagnosisServiceImpl::launchSend(std::move(send));
    }
};

}  // namespace diagnosisService::testing
