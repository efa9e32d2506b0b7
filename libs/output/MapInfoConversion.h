// The map information of a map-matched position: the matched link's identification, on-road
// state and stored attribute flags, the candidate's distance and its lane information.
#pragma once

#include "output/MapMatchedCandidate.h"

#include "xog/services/positioning/datatypes/DT_posMapInfo_struct.h"

#include <cstdint>
#include <optional>

namespace pos::output {

/// Lane code → `mapInfoStatus22`: 0→6, 1→4, 2→5, 3→8, 4→9, 5→2, any other 1.
std::uint32_t toMapInfoStatus22(std::uint32_t laneCode);
/// Lane code → `mapInfoStatus25`: 0→3, 1→2, 2→4, any other 1.
std::uint32_t toMapInfoStatus25(std::uint32_t laneCode);

/// `mapInfoStatus21` and the three link flags from a stored link's attribute flag word, or 4
/// without a stored link.
void convertLinkAttributes(xog::services::positioning::datatypes::DT_posMapInfo_struct& record,
                           const std::optional<std::uint64_t>& attributeFlags);

/// The lane members of a candidate whose lane part is present.
void convertLaneInfo(xog::services::positioning::datatypes::DT_posMapInfo_struct& record, const MapMatchedLane& lane);
/// convertLaneInfo when the lane part is present, else `mapInfoFlag1` = false.
void convertOptionalLaneInfo(xog::services::positioning::datatypes::DT_posMapInfo_struct& record,
                             const std::optional<MapMatchedLane>& lane);

/// The `posMapInfo` record of a candidate, its link's attribute flags as the link store gave them.
xog::services::positioning::datatypes::DT_posMapInfo_struct convertMapInfo(const MapMatchedCandidate& candidate);

}  // namespace pos::output
