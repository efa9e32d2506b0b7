/*
 * Runs an absolute pose sample through six stages in a fixed order, each fed the output of the one
 * before; once a stage returns empty, the rest are skipped and the result is empty. The UTM stage
 * and the bias corrector share one frame. Reference poses and lane models bypass the chain and go
 * straight to the stage that uses them.
 */
#include "zav/filter/AbsPoseFilterChain.h"

using pos::egodata::TEgoData;
using pos::egodata::OptionalEgoData;

namespace ZAV_Filter {

namespace {
constexpr double kAbsPoseVarianceX = 4.0;
constexpr double kAbsPoseVarianceY = 4.0;
constexpr double kAbsPoseVarianceYaw = 3.0;
}  // namespace

AbsPoseFilterChain::AbsPoseFilterChain() : AbsPoseFilterChain(std::make_shared<ZAV::geodesy::UtmFrame>()) {}

// The stages must copy m_frame, not the moved-from parameter; this works because m_frame is
// declared before them.
AbsPoseFilterChain::AbsPoseFilterChain(std::shared_ptr<ZAV::geodesy::UtmFrame> frame)
    : m_frame(std::move(frame)), m_utmAdder(m_frame), m_biasCorrector(m_frame)
{
    m_fixedCovariance.setVarianceX(kAbsPoseVarianceX);
    m_fixedCovariance.setVarianceY(kAbsPoseVarianceY);
    m_fixedCovariance.setVarianceYaw(kAbsPoseVarianceYaw);
}

OptionalEgoData AbsPoseFilterChain::process(const TEgoData& sample)
{
    OptionalEgoData out = m_frozenValueCheck.process(sample);
    if (out) {
        out = m_utmAdder.process(*out);
    }
    if (out) {
        out = m_headingCorrector.process(*out);
    }
    if (out) {
        out = m_fixedCovariance.process(*out);
    }
    if (out) {
        out = m_biasCorrector.process(*out);
    }
    if (out) {
        out = m_covarianceScaler.process(*out);
    }
    return out;
}

OptionalEgoData AbsPoseFilterChain::addUnbiasedPose(const TEgoData& sample)
{
    return m_biasCorrector.addUnbiasedPose(sample);
}

OptionalEgoData AbsPoseFilterChain::updateDLM(cDLMProvider& provider, std::int64_t key)
{
    return m_covarianceScaler.updateDLM(provider, key);
}

}  // namespace ZAV_Filter
