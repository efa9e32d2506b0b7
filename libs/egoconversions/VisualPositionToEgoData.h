// A visual-odometry position of the visual-odometry client as a pose-graph sample record.
#pragma once

#include "egodata/TEgoData.h"
#include "xog/services/visualodometry/datatypes/DT_visualPositions_struct.h"

namespace pos::egoconversions {

/// Takes only members whose value type is PhysicalValue; the time is the position's own, or the
/// synchronised time when that is not usable.
egodata::TEgoData convertVisualPositionToEgoData(
    const xog::services::visualodometry::datatypes::DT_visualPositions_struct& v);

}  // namespace pos::egoconversions
