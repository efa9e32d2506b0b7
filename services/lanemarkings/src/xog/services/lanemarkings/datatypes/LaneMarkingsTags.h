// The tag-table accessors of the lane-markings record types: each table built
// once, on first use.
#pragma once

#include "xog/services/lanemarkings/datatypes/DT_lines_struct.h"
#include "xog/services/lanemarkings/datatypes/DT_scenarios_struct.h"

#include "xog/services/common/tlv/TlvTag.h"

namespace xog::services::lanemarkings::datatypes {

/// The tag table of `DT_lines_struct`.
tlv::TagList linesTags();
/// The tag table of `DT_scenarios_struct`.
tlv::TagList scenariosTags();

}  // namespace xog::services::lanemarkings::datatypes
