// The odometry filter chain: relative motions between consecutive odometry samples with a small
// fixed covariance.
#pragma once

#include "zav/filter/OdomBetweenAbsPosesTEgoData_Filter_Adapter.h"
#include "zav/filter/OdometryScaleTEgoData_Filter_Adapter.h"
#include "zav/filter/SetCovarianceTEgoData_Filter_Adapter.h"

namespace ZAV_Filter {

class OdometryFilterChain {
public:
    OdometryFilterChain();
    virtual ~OdometryFilterChain() = default;

    /// Empty for the first sample and for one older than the previous.
    virtual pos::egodata::OptionalEgoData process(const pos::egodata::TEgoData& sample);

    OdometryScaleTEgoData_Filter_Adapter& scaleStage() { return m_scale; }

private:
    OdometryScaleTEgoData_Filter_Adapter m_scale;
    OdomBetweenAbsPosesTEgoData_Filter_Adapter m_motion;
    SetCovarianceTEgoData_Filter_Adapter m_fixedCovariance;
};

}  // namespace ZAV_Filter
