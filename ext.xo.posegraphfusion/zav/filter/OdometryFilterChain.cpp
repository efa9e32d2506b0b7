#include "zav/filter/OdometryFilterChain.h"

using pos::egodata::TEgoData;
using pos::egodata::OptionalEgoData;

namespace ZAV_Filter {

namespace {
constexpr double kVarianceX = 1e-4;
constexpr double kVarianceY = 1e-4;
constexpr double kVarianceYaw = 1e-5;
}  // namespace

OdometryFilterChain::OdometryFilterChain()
{
    m_fixedCovariance.setVarianceX(kVarianceX);
    m_fixedCovariance.setVarianceY(kVarianceY);
    m_fixedCovariance.setVarianceYaw(kVarianceYaw);
}

OptionalEgoData OdometryFilterChain::process(const TEgoData& sample)
{
    OptionalEgoData out = m_scale.process(sample);
    if (out) {
        out = m_motion.process(*out);
    }
    if (out) {
        out = m_fixedCovariance.process(*out);
    }
    return out;
}

}  // namespace ZAV_Filter
