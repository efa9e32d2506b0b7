// Position and velocity along one axis of a whole drive from its scattered fixes: a constant-
// velocity Kalman filter forward and the Rauch-Tung-Striebel pass back.
#pragma once

#include <vector>

namespace hybridmap::match {

/// One axis at one fix, given all fixes of the drive before and after it.
struct SmoothedAxis {
    double positionM = 0;
    double positionVariance = 0;
    double velocityMps = 0;
    double velocityVariance = 0;
};

/// What is measured of one axis at one moment: a position, a velocity, both or neither (a moment
/// at which the smoothed axis is only wanted), each with its variance, negative where none.
struct AxisMeasurement {
    double positionM = 0;
    double positionVariance = -1;
    double velocityMps = 0;
    double velocityVariance = -1;
};

/// The smoothed axis at each of `measured`, taken at `timesS` (ascending; a time equal to the one
/// before counts as the same moment), under white acceleration of density `accelerationDensity`.
/// Between two moments whose position and velocity are well measured the smoothed position runs
/// on the cubic through both. Empty for no moments.
std::vector<SmoothedAxis> smoothMeasuredAxis(const std::vector<double>& timesS,
                                             const std::vector<AxisMeasurement>& measured,
                                             double accelerationDensity);

/// The smoothed axis at each of `positionsM` (metres, one axis) taken at `timesS` (ascending; a
/// time equal to the one before counts as the same moment), each scattered by `scatterM` (> 0),
/// under white acceleration of density `accelerationDensity`. Empty for no fixes.
std::vector<SmoothedAxis> smoothAxis(const std::vector<double>& timesS, const std::vector<double>& positionsM,
                                     double scatterM, double accelerationDensity);

}  // namespace hybridmap::match
