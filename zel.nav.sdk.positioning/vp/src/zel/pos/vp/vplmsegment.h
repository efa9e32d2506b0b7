// LMSegment: the map lane data of one road feature of a PL segment, as the map matcher hands it to
// the lane-match processor's lane model (the lane-matching segment pool); the record is lane
// matching's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lanematching/LMSegment.h"
#include "zel/pos/vp/vplmnodekeys.h"
#include "zel/pos/vp/vpplfwd.h"
#include "zel/nav/middleware/interface/types/lane/LinkLaneInfo.h"
#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"

/// The link's two end nodes along its digitisation.
struct VPLinkEnds {
    zel::nav::middleware::interface::types::routing::GlobalIntersectionId start;
    zel::nav::middleware::interface::types::routing::GlobalIntersectionId end;
};

/// The connection number of the lane of order `lane` at a node: the node's key (`vpLMNodeKey`) in
/// the high 12 bits, the lane's order in the low four. Lanes connect by their order at the node
/// they share.
uint16_t vpLMSegConnection(VPLMNodeKeys& keys,
                           const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& node,
                           std::size_t lane);

/// Fills the record's road feature, direction and lane groups from the map's lane data of a link
/// with the given end nodes: each lane starts at the connection of its order at the node where its
/// lane group begins and ends at the one where it ends.
void vpLMSegFromLaneInfo(const zel::nav::middleware::interface::types::lane::LinkLaneInfo& entry,
                         const VPLinkEnds& ends, VPLMNodeKeys& keys, LMSegment& record);
