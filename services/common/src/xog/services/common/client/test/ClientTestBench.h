// What the client tests of the services share: a captured log, a runtime with one worker, the far
// side of the required service, and look-ups of the client's lines and the binding's incidents.
#pragma once

#include "ara/log/capture.h"
#include "vo/com/runtime/component_singleton.h"
#include "vo/com/testing/fake_service.h"
#include "vo/com/testing/idle.h"

#include <memory>
#include <string>
#include <vector>

namespace xog::services::common::testing {

class ClientTestBench {
public:
    explicit ClientTestBench(const std::string& service, ara::log::LogLevel level = ara::log::LogLevel::kInfo)
        : sink(level), service(service)
    {
    }

    void idle() { vo::com::testing::wait_until_idle(); }
    /// Waits until every notification sent so far is stored in its event and its subscribers are
    /// told, while a consumer may still hold the only worker.
    void delivered() { vo::com::testing::wait_until_delivered(); }

    /// The records written on one log context, in order.
    std::vector<ara::log::testing::Record> records(const std::string& context) const
    {
        std::vector<ara::log::testing::Record> found;
        for (const auto& r : sink.records()) {
            if (r.contextId == context) {
                found.push_back(r);
            }
        }
        return found;
    }

    /// The "4_event_id" of each binding incident `id`, in order.
    std::vector<int> incidentEvents(const std::string& id) const
    {
        static const std::string kKey = "\"4_event_id\":";
        std::vector<int> events;
        for (const auto& r : sink.records()) {
            const auto at = r.text.find(kKey);
            if (r.text.find("\"1_id\":\"" + id + "\"") != std::string::npos && at != std::string::npos) {
                events.push_back(std::stoi(r.text.substr(at + kKey.size())));
            }
        }
        return events;
    }

    ara::log::testing::CaptureSink sink;
    std::unique_ptr<vo::com::runtime::Component_singleton> runtime =
        std::make_unique<vo::com::runtime::Component_singleton>("", false, vo::com::testing::one_worker_settings());
    vo::com::testing::Fake_service service;
};

}  // namespace xog::services::common::testing
