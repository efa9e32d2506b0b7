// Fixture of the binding's tests: a runtime (one worker unless told otherwise) and a capture of
// the platform log, with look-ups of the binding's incidents.
#pragma once

#include "ara/log/capture.h"
#include "vo/com/cpp_binding/logger.h"
#include "vo/com/runtime/component_singleton.h"
#include "vo/com/testing/idle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace binding_test {

class Binding_fixture : public ::testing::Test {
protected:
    void start(vo::com::runtime::Runtime_settings settings = vo::com::testing::one_worker_settings())
    {
        runtime = std::make_unique<vo::com::runtime::Component_singleton>("", false, std::move(settings));
    }
    void start_with_workers(std::size_t workers)
    {
        auto settings = vo::com::testing::one_worker_settings();
        settings.pool_workers = workers;
        start(settings);
    }
    void SetUp() override { start(); }
    void TearDown() override { runtime.reset(); }

    void idle() { vo::com::testing::wait_until_idle(); }

    /// Texts of the binding's incidents with this "1_id".
    std::vector<std::string> incidents(const std::string& id) const
    {
        std::vector<std::string> found;
        const std::string key = "\"1_id\":\"" + id + "\"";
        for (const auto& record : sink.records()) {
            if (record.contextId == vo::com::cpp_binding::Logger::kContextId && record.text.find(key) != std::string::npos) {
                found.push_back(record.text);
            }
        }
        return found;
    }

    ara::log::testing::CaptureSink sink{ara::log::LogLevel::kVerbose};
    std::unique_ptr<vo::com::runtime::Component_singleton> runtime;
};

}  // namespace binding_test
