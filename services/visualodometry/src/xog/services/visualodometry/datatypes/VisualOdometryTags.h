// The tag-table accessors of the visual-odometry record types: each table built
// once, on first use.
#pragma once

#include "xog/services/visualodometry/datatypes/DT_anchorPoints_struct.h"
#include "xog/services/visualodometry/datatypes/DT_visualPositions_struct.h"

#include "xog/services/common/tlv/TlvTag.h"

namespace xog::services::visualodometry::datatypes {

/// The tag table of `DT_anchorPoints_struct`.
tlv::TagList anchorPointsTags();
/// The tag table of `DT_visualPositions_struct`.
tlv::TagList visualPositionsTags();

}  // namespace xog::services::visualodometry::datatypes
