/*
 * Copies the sample and overwrites its variances and off-diagonal covariances with the configured
 * numbers, marking them as set.
 */
#include "zav/filter/SetCovarianceTEgoData_Filter_Adapter.h"

#include "zav/filter/OffDiagonals.h"

using pos::egodata::TEgoData;
using pos::egodata::kXMask;
using pos::egodata::kYMask;
using pos::egodata::kYawMask;
using pos::egodata::kVarianceSet;
using pos::egodata::kHeadingVarianceFlag;
using pos::egodata::OptionalEgoData;

namespace ZAV_Filter {

OptionalEgoData SetCovarianceTEgoData_Filter_Adapter::process(const TEgoData& sample) const
{
    TEgoData out = sample;
    // The masks are OR-ed so that bits already set, such as the value bits from the motion stage,
    // survive.
    out.validityMasks[kXMask] = static_cast<std::uint16_t>(out.validityMasks[kXMask] | kVarianceSet);
    out.validityMasks[kYMask] = static_cast<std::uint16_t>(out.validityMasks[kYMask] | kVarianceSet);
    out.validityMasks[kYawMask] =
        static_cast<std::uint16_t>(out.validityMasks[kYawMask] | kVarianceSet | kHeadingVarianceFlag);
    out.variances.X = m_varianceX;
    out.variances.Y = m_varianceY;
    out.variances.Yaw = m_varianceYaw;
    // This also marks the block as used, so covariances left at their default are read back as
    // valid zeros.
    setOffDiagonals(out, m_covarianceXY, m_covarianceXYaw, m_covarianceYYaw);
    return out;
}

}  // namespace ZAV_Filter
