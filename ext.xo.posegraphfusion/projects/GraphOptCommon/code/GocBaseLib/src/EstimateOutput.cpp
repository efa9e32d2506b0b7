/*
 * Turns the optimised vertices around a requested time into a velocity and a pose. The velocity is
 * a difference quotient of two vertices, rotated into the earlier one's frame; the pose is a
 * vertex itself, a blend of two, or the last vertex carried forward by that velocity. The velocity
 * therefore has to be formed before the pose. A negative time stamp marks an estimate as unset
 * throughout.
 */
#include "EstimateOutput.h"

#include "AngleWrap.h"
#include "PoseArithmetic.h"
#include "TimeArithmetic.h"

#include <Eigen/Core>

#include <cmath>

namespace goc::lib {

namespace estimate_output_detail {

constexpr std::int64_t kMinVelocityBaseUs = 50000;  ///< the shortest time a velocity is taken over

goc::AbsPoseEstimate invalidPose()
{
    goc::AbsPoseEstimate pose;
    // The lookups fill these records only as far as they find vertices, so -1 still in place tells
    // isValid() that a side is empty.
    pose.setTimestamp(-1);
    return pose;
}

bool isValid(const goc::BaseEstimate& estimate) { return estimate.getTimestamp() >= 0; }

}  // namespace estimate_output_detail

using namespace estimate_output_detail;

bool estimatePoseAndVelocityAt(std::int64_t timeOfInterest, const LibIGraphMaintainer& maintainer,
                               bool extrapolateWithVelocity, goc::VelocityEstimate& velocity,
                               goc::AbsPoseEstimate& pose)
{
    const bool velocityFound = estimateVelocityAt(timeOfInterest, maintainer, velocity);
    // Runs even when no velocity was found; it then works with whatever the caller's velocity
    // record held before.
    const bool poseFound = estimatePoseAt(timeOfInterest, maintainer, velocity, extrapolateWithVelocity, pose);
    return velocityFound && poseFound;
}

bool estimateVelocityAt(std::int64_t timeOfInterest, const LibIGraphMaintainer& maintainer,
                        goc::VelocityEstimate& velocity)
{
    goc::AbsPoseEstimate a = invalidPose();
    goc::AbsPoseEstimate b = invalidPose();
    const int found = maintainer.getOptimizableVerticesAround(timeOfInterest, &a, &b);
    if (found == 0) {
        return false;
    }
    if (found == 1) {
        // With a single vertex found, that one becomes the later end and its predecessor the
        // earlier end.
        b = a;
        if (!maintainer.getOneOptimizableVertexBefore(b.getTimestamp(), &a)) {
            return false;
        }
    }
    // Vertices of two sources can lie a fraction of a millisecond apart (a GNSS position stamped on
    // arrival beside an odometry sample): their difference over that time is no speed. The earlier
    // vertex moves back until the two span the shortest velocity base.
    while (b.getTimestamp() - a.getTimestamp() < kMinVelocityBaseUs) {
        goc::AbsPoseEstimate earlier = invalidPose();
        // The time check guarantees progress: a vertex that is not older would repeat the loop
        // without end. When the history runs out, the shorter span is used as it is.
        if (!maintainer.getOneOptimizableVertexBefore(a.getTimestamp(), &earlier) ||
            earlier.getTimestamp() >= a.getTimestamp()) {
            break;
        }
        a = earlier;
    }
    const double dt = static_cast<double>(b.getTimestamp() - a.getTimestamp()) / kMicrosecondsPerSecond;
    // Two vertices with the same time stamp would otherwise divide by zero.
    if (!(dt > 0.0)) {
        return false;
    }
    const double dx = b.getX() - a.getX();
    const double dy = b.getY() - a.getY();
    // The wrap takes the short way round: from 6.2 to 0.1 rad the raw difference is -6.1, which
    // becomes about 0.18.
    const double dTheta = goc::wrapMinusPiToPi(b.getTheta() - a.getTheta());
    const double c = std::cos(a.getTheta());
    const double s = std::sin(a.getTheta());
    goc::VelocityEstimate result;
    // Rotates the displacement by minus the earlier heading. At heading pi/2, 1 m north in 0.1 s
    // gives 10 forward and 0 sideways.
    result.setPose((c * dx + s * dy) / dt, (c * dy - s * dx) / dt, dTheta / dt);
    result.setTimestamp(timeOfInterest);
    result.setCovariance(Eigen::Matrix3d::Identity());
    velocity = result;
    return true;
}

bool estimatePoseAt(std::int64_t timeOfInterest, const LibIGraphMaintainer& maintainer,
                    const goc::VelocityEstimate& velocity, bool extrapolateWithVelocity, goc::AbsPoseEstimate& pose)
{
    goc::AbsPoseEstimate a = invalidPose();
    goc::AbsPoseEstimate b = invalidPose();
    const int found = maintainer.getOptimizableVerticesAround(timeOfInterest, &a, &b);
    if (found == 0) {
        return false;
    }
    if (timeOfInterest == a.getTimestamp()) {
        pose = a;
        return true;
    }
    // Past the youngest vertex a valid velocity is required even when it is not used to
    // extrapolate; without one the call fails below.
    if (isValid(a) && !isValid(b) && isValid(velocity)) {
        if (!extrapolateWithVelocity) {
            pose = a;
            return true;
        }
        const double dt = static_cast<double>(timeOfInterest - a.getTimestamp()) / kMicrosecondsPerSecond;
        const double ux = velocity.getX() * dt;
        const double uy = velocity.getY() * dt;
        const double uTheta = velocity.getTheta() * dt;
        const double c = std::cos(a.getTheta());
        const double s = std::sin(a.getTheta());
        // Starting from a copy keeps the covariance and heading flag of the last vertex; they are
        // not widened for the time extrapolated.
        goc::AbsPoseEstimate moved = a;
        // The opposite rotation to the one in estimateVelocityAt(), from the vehicle's frame back
        // to the map.
        moved.setPose(a.getX() + c * ux - s * uy, a.getY() + s * ux + c * uy, a.getTheta() + uTheta);
        moved.setTimestamp(timeOfInterest);
        pose = moved;
        return true;
    }
    if (found != 2 || !isValid(a) || !isValid(b)) {
        return false;
    }
    if (timeOfInterest > a.getTimestamp() && timeOfInterest < b.getTimestamp()) {
        goc::AbsPoseEstimate blended;
        if (!goc::interpolatePose(a, b, false, timeOfInterest, blended)) {
            return false;
        }
        // The result counts as having a heading, whatever the flag held after the blend.
        blended.setHeadingValid(true);
        pose = blended;
        return true;
    }
    if (timeOfInterest == b.getTimestamp()) {
        pose = b;
        return true;
    }
    // Reached when the requested time lies outside the span of the two vertices.
    return false;
}

}  // namespace goc::lib
