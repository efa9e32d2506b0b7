/*
 * Stores three doubles as raw bytes at the start of the covariance block and reads them back when
 * the length mark fits.
 */
#include "zav/filter/OffDiagonals.h"

#include <cstring>

using pos::egodata::TEgoData;

namespace ZAV_Filter {

bool setOffDiagonals(TEgoData& e, double xy, double xYaw, double yYaw)
{
    const double triple[3] = {xy, xYaw, yYaw};
    std::memcpy(e.covariance, triple, sizeof triple);
    // Three doubles of 8 bytes make 24; this mark is what lets getOffDiagonals() accept the block.
    e.covarianceFlag = kOffDiagonalLength;
    return true;
}

bool setOffDiagonals(TEgoData& e, const Eigen::Matrix3d& covariance)
{
    return setOffDiagonals(e, covariance(0, 1), covariance(0, 2), covariance(1, 2));
}

bool getOffDiagonals(const TEgoData& e, double& xy, double& xYaw, double& yYaw)
{
    if (e.covarianceFlag != kOffDiagonalLength) {
        return false;
    }
    double triple[3];
    std::memcpy(triple, e.covariance, sizeof triple);
    xy = triple[0];
    xYaw = triple[1];
    yYaw = triple[2];
    return true;
}

}  // namespace ZAV_Filter
