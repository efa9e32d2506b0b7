// The pose and velocity of the vehicle at a time of interest, formed from the optimised pose
// vertices around it.
#pragma once

#include "AbsPoseEstimate.h"
#include "LibIGraphMaintainer.h"
#include "VelocityEstimate.h"

#include <cstdint>

namespace goc::lib {

/// Velocity first, then the pose with it; true only when both succeed. On failure the caller's
/// record keeps what it held.
bool estimatePoseAndVelocityAt(std::int64_t timeOfInterest, const LibIGraphMaintainer& maintainer,
                               bool extrapolateWithVelocity, goc::VelocityEstimate& velocity,
                               goc::AbsPoseEstimate& pose);
/// The displacement between the two vertices around t (or the youngest and the one before it)
/// in the earlier one's frame per second, and the yaw rate; identity covariance, time stamp t.
bool estimateVelocityAt(std::int64_t timeOfInterest, const LibIGraphMaintainer& maintainer,
                        goc::VelocityEstimate& velocity);
/// The vertex at t, the blend of the two around t, or after the youngest that one (moved along
/// the velocity when extrapolating).
bool estimatePoseAt(std::int64_t timeOfInterest, const LibIGraphMaintainer& maintainer,
                    const goc::VelocityEstimate& velocity, bool extrapolateWithVelocity, goc::AbsPoseEstimate& pose);

}  // namespace goc::lib
