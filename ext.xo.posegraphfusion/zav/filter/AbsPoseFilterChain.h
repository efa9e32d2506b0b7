// The filter chain every absolute pose sample (GNSS or visual position) passes before it may
// enter the pose graph.
#pragma once

#include "zav/filter/AddUTMfromGPStoTEgoData_Filter_Adapter.h"
#include "zav/filter/FrozenValueCheck.h"
#include "zav/filter/ScaleAbsPoseCovDLM_Filter_Adapter.h"
#include "zav/filter/SetCovarianceTEgoData_Filter_Adapter.h"
#include "zav/filter/StopHeadingCorrector_Filter_Adapter.h"
#include "zav/filter/UtmPoseCorrectorTEgoData_Filter_Adapter.h"

#include <memory>

namespace ZAV_Filter {

class AbsPoseFilterChain {
public:
    /// With a UTM frame of its own.
    AbsPoseFilterChain();
    /// With the UTM frame of the fusion, shared with the other chain and the output conversion.
    explicit AbsPoseFilterChain(std::shared_ptr<ZAV::geodesy::UtmFrame> frame);
    virtual ~AbsPoseFilterChain() = default;

    /// Empty when a stage drops the sample.
    virtual pos::egodata::OptionalEgoData process(const pos::egodata::TEgoData& sample);
    /// A reference pose for the bias corrector; always empty.
    pos::egodata::OptionalEgoData addUnbiasedPose(const pos::egodata::TEgoData& sample);
    /// A new lane model for the covariance scaling; always empty.
    pos::egodata::OptionalEgoData updateDLM(cDLMProvider& provider, std::int64_t key);

    const std::shared_ptr<ZAV::geodesy::UtmFrame>& frame() const { return m_frame; }
    UtmPoseCorrectorTEgoData_Filter_Adapter& biasCorrector() { return m_biasCorrector; }
    ScaleAbsPoseCovDLM_Filter_Adapter& covarianceScaler() { return m_covarianceScaler; }

private:
    std::shared_ptr<ZAV::geodesy::UtmFrame> m_frame;
    FrozenValueCheck m_frozenValueCheck;
    AddUTMfromGPStoTEgoData_Filter_Adapter m_utmAdder;
    StopHeadingCorrector_Filter_Adapter m_headingCorrector;
    SetCovarianceTEgoData_Filter_Adapter m_fixedCovariance;
    UtmPoseCorrectorTEgoData_Filter_Adapter m_biasCorrector;
    ScaleAbsPoseCovDLM_Filter_Adapter m_covarianceScaler;
};

}  // namespace ZAV_Filter
