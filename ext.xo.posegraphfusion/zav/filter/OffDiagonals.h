// The off-diagonal covariance triple (X-Y, X-yaw, Y-yaw) that a sample record may carry at the
// start of its covariance block, valid while the block's used length is 24.
#pragma once

#include "egodata/TEgoData.h"

#include <Eigen/Core>

namespace ZAV_Filter {

inline constexpr std::int32_t kOffDiagonalLength = 24;

bool setOffDiagonals(pos::egodata::TEgoData& e, double xy, double xYaw, double yYaw);
/// Elements (0,1), (0,2), (1,2).
bool setOffDiagonals(pos::egodata::TEgoData& e, const Eigen::Matrix3d& covariance);
/// False (outputs untouched) unless the used length is 24.
bool getOffDiagonals(const pos::egodata::TEgoData& e, double& xy, double& xYaw, double& yYaw);

}  // namespace ZAV_Filter
