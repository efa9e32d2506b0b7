// The player's text of one received Positioning record: a position line (time, type, counter,
// position, heading, speed, accuracy) or a map line (time, link, road status). A member that is
// not in the record shows as "-".
#pragma once

#include "xog/services/positioning/datatypes/DT_posMapInfo_struct.h"
#include "xog/services/positioning/datatypes/DT_positions_struct.h"

#include <string>

namespace pos::drive {

std::string positionLine(const xog::services::positioning::datatypes::DT_positions_struct& record);
std::string mapInfoLine(const xog::services::positioning::datatypes::DT_posMapInfo_struct& record);

/// `line` without its leading time column: what stays the same from run to run.
std::string withoutTime(const std::string& line);

}  // namespace pos::drive
