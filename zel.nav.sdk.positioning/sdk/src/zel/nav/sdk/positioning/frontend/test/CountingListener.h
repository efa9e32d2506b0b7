// Test double of an SDK listener: counts the records of every kind it is handed.
#pragma once

#include <atomic>
#include <vector>

#include "zel/nav/sdk/positioning/frontend/IPositioningListener.h"

namespace sdktest {

/// Counts what the component hands to its SDK listeners.
class CountingListener : public zel::nav::sdk::positioning::IPositioningListener {
public:
    void onNewCandidates(const std::vector<zel::nav::sdk::positioning::PositionCandidate>& list) override
    {
        candidateLists += 1;
        candidates += static_cast<int>(list.size());
    }
    void onNewDRData(const zel::nav::sdk::positioning::DRData&) override { ++drRecords; }
    void onNewSensorStatus(const zel::nav::sdk::positioning::SensorStatusData&) override { ++statusRecords; }
    void onNewCalculationInfo(const zel::nav::sdk::positioning::CalculationInfo&) override { ++infoRecords; }

    std::atomic<int> candidateLists{0};
    std::atomic<int> candidates{0};
    std::atomic<int> drRecords{0};
    std::atomic<int> statusRecords{0};
    std::atomic<int> infoRecords{0};
};

}  // namespace sdktest
