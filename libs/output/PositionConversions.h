// The records that the Positioning service sends on `positions`: the map-matched position of a
// candidate, the pose-graph estimate with its error ellipse and the kept GNSS values merged in,
// and the averaged standstill position.
#pragma once

#include "output/GnssOutputContext.h"
#include "output/MapMatchedCandidate.h"

#include "egodata/TEgoData.h"
#include "xog/services/positioning/datatypes/DT_positions_struct.h"

namespace pos::output {

/// `positionType` 2; whole m/s (halves away from zero), whole degrees (truncated), north and east
/// velocity, the position in degrees and the expanded time stamp.
xog::services::positioning::datatypes::DT_positions_struct convertMapMatchedPosition(
    const MapMatchedCandidate& candidate);

/// The pose-graph estimate `e` (latitude and longitude filled) with the x-y covariance `cxy`;
/// the caller sets `positionType`.
xog::services::positioning::datatypes::DT_positions_struct convertZavEstimateToPositions(const egodata::TEgoData& e,
                                                                                         double cxy);

/// The semi-axes (square roots of the eigenvalues) and the major axis's direction clockwise from
/// north of the covariance [[σxx, σxy], [σxy, σyy]].
void computeErrorEllipse(double sigmaXX, double sigmaYY, double sigmaXY,
                         xog::services::positioning::datatypes::DT_positions_struct& p);

/// The pose-graph counter, the kept GNSS accuracies, altitudes and ellipse, and the statuses.
void mergeOptionalPositionFields(xog::services::positioning::datatypes::DT_positions_struct& p,
                                 const GnssOutputContext& context);

/// The standstill mean `e` as `positionType` 3 with the kept GNSS values.
xog::services::positioning::datatypes::DT_positions_struct convertStandstillPosition(const egodata::TEgoData& e,
                                                                                     const GnssOutputContext& context);

}  // namespace pos::output
