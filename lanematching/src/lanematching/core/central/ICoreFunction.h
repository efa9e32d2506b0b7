// ICoreFunction: the calculation step of a lane-matching cycle (cross-section and crossings).
#pragma once

#include "lanematching/LaneMatchRecords.h"

namespace zel::nav::sdk::positioning::lanematching::core::central {

class ICoreFunction {
public:
    virtual ~ICoreFunction() = default;

    /// The cycle's details with their status: camera lines usable, not usable, or no map crossing.
    virtual LaneMatchDetails calculate(const LaneMatchFrame& frame) = 0;
    /// Two camera crossings at least 1 m apart.
    virtual bool hasSpreadCameraLines(const LaneMatchDetails& details) const = 0;
    virtual LaneMatchDetails initDetails(const LaneMatchResult& result, const PredictedPosition& position) const = 0;
    /// The ortho line and both crossing lists.
    virtual void fillDetails(const LaneMatchFrame& frame, LaneMatchDetails& details) = 0;

protected:
    ICoreFunction() = default;
    ICoreFunction(const ICoreFunction&) = default;
    ICoreFunction& operator=(const ICoreFunction&) = default;
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::central
