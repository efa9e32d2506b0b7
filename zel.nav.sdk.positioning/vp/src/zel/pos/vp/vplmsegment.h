// LMSegment: the map lane data of one road feature of a PL segment, as the map matcher hands it to
// the lane-match processor's lane model (the lane-matching segment pool); the record is lane
// matching's.
#pragma once

#include "lanematching/LMSegment.h"
#include "zel/pos/vp/vpplfwd.h"
#include "zel/nav/middleware/interface/types/lane/LinkLaneInfo.h"

/// Fills the record's road feature, direction and lane groups from the map's lane data of a link.
void vpLMSegFromLaneInfo(const zel::nav::middleware::interface::types::lane::LinkLaneInfo& entry, LMSegment& record);
