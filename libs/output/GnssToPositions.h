// The GNSS position passed through as the dead-reckoned output while pose-graph fusion is off.
#pragma once

#include "output/GnssOutputContext.h"

#include "xog/services/gnss/datatypes/DT_positions_struct.h"
#include "xog/services/positioning/datatypes/DT_positions_struct.h"

namespace pos::output {

/// Every usable GNSS member copied to its output member (unusable ones leave it absent);
/// `positionType` 1 and the context's statuses always.
xog::services::positioning::datatypes::DT_positions_struct convertGnssToPositions(
    const xog::services::gnss::datatypes::DT_positions_struct& gnss, const GnssOutputContext& context);

}  // namespace pos::output
