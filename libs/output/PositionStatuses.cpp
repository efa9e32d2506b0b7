/*
 * Writes the status members in one place, so that the GNSS pass-through and the pose-graph merge
 * assign the codes alike.
 */
#include "output/PositionStatuses.h"

namespace pos::output {

void setPositionStatuses(xog::services::positioning::datatypes::DT_positions_struct& p,
                         const std::array<std::uint32_t, 6>& codes, std::uint32_t drivingDirectionCode)
{
    using namespace xog::services::positioning::datatypes;
    p.positionStatus26 = PositionStatus26{drivingDirectionCode};
    // The codes go by position: index i belongs to status 27 + i, the order of
    // `kInitialStatusCodes`.
    p.positionStatus27 = PositionStatus27{codes[0]};
    p.positionStatus28 = PositionStatus28{codes[1]};
    p.positionStatus29 = PositionStatus29{codes[2]};
    p.positionStatus30 = PositionStatus30{codes[3]};
    p.positionStatus31 = PositionStatus31{codes[4]};
    p.positionStatus32 = PositionStatus32{codes[5]};
}

}  // namespace pos::output
