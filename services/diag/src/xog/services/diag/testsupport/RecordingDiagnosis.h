// Test double of the diagnosis service: records every call the application makes, in order, as
// one text each, then lets the service itself handle it.
#pragma once

#include "xog/services/diag/service/diagnosisServiceImpl.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace diagnosisService::testing {

class RecordingDiagnosis : public diagnosisServiceImpl {
public:
    /// Called with the records of every setMmPosition, where a test knows their types.
    std::function<void(const DT_positions_struct&, const DT_posMapInfo_struct&)> onMmPosition;

    void init(std::uint64_t timeoutMs) override
    {
        record("init " + std::to_string(timeoutMs));
        diagnosisServiceImpl::init(timeoutMs);
    }
    void startOfferingSkeletons() override
    {
        record("startOfferingSkeletons");
        diagnosisServiceImpl::startOfferingSkeletons();
    }
    void deinit() override
    {
        record("deinit");
        diagnosisServiceImpl::deinit();
    }
    void refreshMonitor(DFCCId id) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "refreshMonitor 0x%X", static_cast<unsigned>(id));
        record(text);
        diagnosisServiceImpl::refreshMonitor(id);
    }
    void setSensorSetup(const SensorSetup& setup) override
    {
        std::string text = "setSensorSetup";
        for (const std::uint8_t flag : setup) {
            text += ' ';
            text += std::to_string(flag);
        }
        record(text);
        diagnosisServiceImpl::setSensorSetup(setup);
    }
    void setZavState(bool ok) override
    {
        record(ok ? "setZavState 1" : "setZavState 0");
        diagnosisServiceImpl::setZavState(ok);
    }
    void setMmPosition(const DT_positions_struct& position, const DT_posMapInfo_struct& mapInfo) override
    {
        record("setMmPosition");
        if (onMmPosition) {
            onMmPosition(position, mapInfo);
        }
        diagnosisServiceImpl::setMmPosition(position, mapInfo);
    }

    /// The calls so far, in order.
    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(callMutex);
        return callTexts;
    }
    void clearCalls()
    {
        std::lock_guard<std::mutex> lock(callMutex);
        callTexts.clear();
    }

private:
    void record(std::string text)
    {
        std::lock_guard<std::mutex> lock(callMutex);
        callTexts.push_back(std::move(text));
    }

    mutable std::mutex callMutex;
    std::vector<std::string> callTexts;
};

}  // namespace diagnosisService::testing
