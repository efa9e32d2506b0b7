// A merged odometry sample of the odometry client as a pose-graph sample record.
#pragma once

#include "egodata/TEgoData.h"
#include "xog/services/odometry/client/MotionStruct.h"

namespace pos::egoconversions {

/// Takes every present member as it is; the sample's time stamp goes to all time copies.
egodata::TEgoData convertMotionToEgoData(const odometryClient::MotionStruct& m);

}  // namespace pos::egoconversions
