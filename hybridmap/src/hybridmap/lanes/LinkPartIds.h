// The ids that a lane layer's references name: the link part of a reference, its link id, the
// link-group key, and the match of a list entry with a link part.
#pragma once

#include "hybridmap/store/LinkLaneInfoList.h"
#include "hybridmap/store/MapTypes.h"

#include "zel/nav/middleware/interface/types/common/DirectedRoadFeatureId.h"

#include <cstdint>

namespace hybridmap {

using DirectedRoadFeatureId = mw::common::DirectedRoadFeatureId;

/// Bits 0 to 15 of a feature number: the lane-group number, or the link number of a link range.
inline std::uint16_t lowNumber(std::uint64_t featureNumber) { return static_cast<std::uint16_t>(featureNumber); }
/// Bits 16 to 30 of a link group's feature number: the number of its link.
inline std::uint16_t linkNumberOf(std::uint64_t featureNumber)
{
    return static_cast<std::uint16_t>(featureNumber >> 16 & 0x7FFF);
}
/// The low 32 bits of the feature number above the link-id prefix.
inline std::uint64_t linkGroupKey(std::uint64_t featureNumber, std::uint32_t linkIdPrefix)
{
    return (featureNumber & 0xFFFFFFFFULL) << 32 | linkIdPrefix;
}

/// Direction 1 for a present true flag, else 2; the base's domain; the prefix then the number as
/// road feature, extra byte 1. Invalid (direction 0, all 0xEE, extra byte 0) when the base lacks a
/// part.
DirectedRoadFeatureId makeLinkPart(const lvm2::DT_referenceBase_struct& base, const lvm2::Opt<bool>& direction,
                                   std::uint16_t number);
/// The part's domain and, when that is valid, its six road-feature bytes; else the invalid id.
GlobalLinkId linkIdOfPart(const DirectedRoadFeatureId& part);
/// Same direction, same domain (both invalid, or both valid with equal bytes), same road feature
/// with its extra byte.
bool describesPart(const LinkLaneInfo& info, const DirectedRoadFeatureId& part);

}  // namespace hybridmap
