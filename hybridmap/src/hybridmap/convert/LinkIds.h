// The ids of a map-data link and of its end nodes, and the intersection records of those nodes,
// built from the link element and the layer's reference bases.
#pragma once

#include "hybridmap/store/MapTypes.h"

#include <optional>
#include <vector>

namespace hybridmap {

using ReferenceBases = std::vector<lvm2::DT_referenceBase_struct>;

/// Which end of a link a node lies at.
enum class LinkEnd { Start, End };

/// Invalid unless the link has both `linkId` and `shapePoints`; else `toGlobalLinkId` of `linkId`.
GlobalLinkId getLinkId(const lvm2::DT_link_struct& link, const ReferenceBases& bases);
/// The domain of reference base k and its link-id prefix with the number n; invalid when a part is
/// missing, k is not below the number of bases or n is above 0xFFFF.
GlobalLinkId toGlobalLinkId(const lvm2::DT_featureReference_struct& reference, const ReferenceBases& bases);
/// The node id: the low halves of the node point's coordinates, the low bytes of the largest and
/// the smallest link number at the node. Throws `zu::com::bad_optional_access` for a reference base
/// without its domain parts.
GlobalIntersectionId makeIntersectionId(const lvm2::DT_link_struct& link,
                                        const lvm2::Opt<lvm2::DT_featureReferenceList_struct>& nodeLinks,
                                        const lvm2::DT_layerInfo_struct& layerInfo,
                                        const std::optional<lvm2::DT_coordinate_struct>& nodePoint);
/// The intersection at one end with one BasicLink per node link and one for the link itself.
/// Throws `zu::com::bad_optional_access` for a node point without both coordinates.
std::optional<Intersection> convertIntersection(const lvm2::DT_link_struct& link, const GlobalIntersectionId& id,
                                                const lvm2::DT_layerInfo_struct& layerInfo, LinkEnd end);

}  // namespace hybridmap
