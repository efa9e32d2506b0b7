// Fixture of the diagnosis service tests: a manual clock at a realistic time, the captured log,
// a runtime on the in-process transport with the diagnostic tester, and a service whose checks
// the test runs itself.
#pragma once

#include "xog/services/diag/service/MonitorStatus.h"
#include "xog/services/diag/service/diagnosisServiceImpl.h"
#include "xog/services/diag/testsupport/ManualTickDiagnosis.h"

#include "ara/log/capture.h"
#include "ara/time/manual_time.h"
#include "timeutils/timeutils.h"
#include "vo/com/runtime/component_singleton.h"
#include "vo/com/testing/idle.h"
#include "vo/dm/testing/diagnostic_tester.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace diagnosis_test {

using namespace diagnosisService;
using ara::log::LogLevel;

/// 1,700,000,000 s in microseconds.
inline constexpr std::uint64_t kStartUs = 1700000000ULL * 1000000ULL;
inline constexpr std::uint64_t kTimeoutUs = 5000000;
inline constexpr std::chrono::milliseconds kLimit{10000};
inline constexpr const char* kNotReady =
    "diagnosticMonitorServiceImpl::sendEvent(): ignore, skeleton not ready yet!";

class DiagnosisFixture : public ::testing::Test {
protected:
    explicit DiagnosisFixture(LogLevel threshold = LogLevel::kInfo) : log(threshold)
    {
        pos::timeutils::timeutils::getInstance()->setOffset(0);
    }

    void setNow(std::uint64_t us) { clock.set(static_cast<std::int64_t>(us) * 1000); }

    /// The service's own log lines since the last call.
    std::vector<std::string> newLines()
    {
        const auto all = log.texts("DSRV");
        std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        return lines;
    }

    /// init(5000) and the skeletons offered, the tester subscribed to every monitor.
    void offer()
    {
        service.init(5000);
        service.startOfferingSkeletons();
        ASSERT_TRUE(tester.waitForMonitors(23, kLimit));
        vo::com::testing::wait_until_idle();
        newLines();
    }

    /// The actions received so far as (DFCC id, action byte).
    std::vector<std::pair<std::uint32_t, int>> actions()
    {
        vo::com::testing::wait_until_idle();
        std::vector<std::pair<std::uint32_t, int>> result;
        for (const auto& record : tester.monitorActions()) {
            result.emplace_back(record.dfccId, record.sample.empty() ? -1 : record.sample[0]);
        }
        return result;
    }

    ara::log::testing::CaptureSink log;
    ara::time::testing::ManualTime clock{static_cast<std::int64_t>(kStartUs) * 1000};
    vo::com::runtime::Component_singleton runtime{"", false};
    vo::dm::testing::DiagnosticTester tester;
    diagnosisService::testing::ManualTickDiagnosis service;
    std::size_t seen = 0;
};

}  // namespace diagnosis_test
