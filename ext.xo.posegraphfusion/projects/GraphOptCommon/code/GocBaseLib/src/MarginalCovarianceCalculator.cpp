#include "MarginalCovarianceCalculator.h"

#include "MarginalCovariance.h"
#include "Marginalizer.h"

namespace goc::lib {

bool MarginalCovarianceCalculator::computeMarginalCovariance(std::int32_t indexFromEnd,
                                                             Eigen::Matrix3d& covariance) const
{
    Eigen::Matrix3d block;
    if (!getMarginalCovarianceBlock(*wrapper, indexFromEnd, block) || !block.allFinite()) {
        return false;
    }
    covariance = block;
    return true;
}

bool MarginalCovarianceCalculator::averageTieEdgeCovariance(const std::set<std::int32_t>& edgeIds,
                                                            Eigen::Matrix3d& covariance) const
{
    return Marginalizer(*wrapper).computeMeanAbsEdgeCovariance(edgeIds, covariance);
}

}  // namespace goc::lib
