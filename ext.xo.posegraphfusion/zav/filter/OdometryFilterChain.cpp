/*
 * Passes a sample through the scale, motion and covariance stages in turn, stopping at the first
 * one that returns nothing.
 */
#include "zav/filter/OdometryFilterChain.h"

using pos::egodata::TEgoData;
using pos::egodata::OptionalEgoData;

namespace ZAV_Filter {

namespace {
constexpr double kOdometryVarianceX = 1e-4;
constexpr double kOdometryVarianceY = 1e-4;
constexpr double kOdometryVarianceYaw = 1e-5;
}  // namespace

OdometryFilterChain::OdometryFilterChain()
{
    m_fixedCovariance.setVarianceX(kOdometryVarianceX);
    m_fixedCovariance.setVarianceY(kOdometryVarianceY);
    m_fixedCovariance.setVarianceYaw(kOdometryVarianceYaw);
}

OptionalEgoData OdometryFilterChain::process(const TEgoData& sample)
{
    OptionalEgoData out = m_scale.process(sample);
    if (out) {
        out = m_motion.process(*out);
    }
    // When the motion stage gives nothing, the scale stage has still taken the sample in.
    if (out) {
        out = m_fixedCovariance.process(*out);
    }
    return out;
}

}  // namespace ZAV_Filter
