// IPositioningListener: a receiver of the SDK records of every calculation result.
#pragma once

#include <vector>

#include "zel/nav/sdk/positioning/PositionCandidate.h"
#include "zel/nav/sdk/positioning/frontend/ResultRecords.h"

namespace zel::nav::sdk::positioning {

/// Called on the publisher thread of the active positioning manager; the records are only lent
/// for the call.
class IPositioningListener {
public:
    virtual ~IPositioningListener() = default;

    /// The ranked candidates, best first; possibly empty.
    virtual void onNewCandidates(const std::vector<PositionCandidate>& candidates) = 0;
    virtual void onNewDRData(const DRData& data) = 0;
    /// Reserved: the position provider never calls it.
    virtual void onReserved() {}
    virtual void onNewSensorStatus(const SensorStatusData& status) = 0;
    virtual void onNewCalculationInfo(const CalculationInfo& info) = 0;
};

}  // namespace zel::nav::sdk::positioning
