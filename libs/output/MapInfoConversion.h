// The map information of a map-matched position: the matched link's identification, on-road
// state and stored attribute flags, the candidate's distance and its lane information.
#pragma once

#include "hybridmap/lifetime/Lifetime.h"
#include "xog/services/positioning/datatypes/DT_posMapInfo_struct.h"
#include "zel/nav/sdk/positioning/frontend/PositionCandidate.h"

#include <cstdint>
#include <optional>

/// Lane code → `mapInfoStatus22`: 0→6, 1→4, 2→5, 3→8, 4→9, 5→2, any other 1.
std::uint32_t toMapInfoStatus22(std::uint32_t laneCode);
/// Lane code → `mapInfoStatus25`: 0→3, 1→2, 2→4, any other 1.
std::uint32_t toMapInfoStatus25(std::uint32_t laneCode);

/// Counts a use of the link in the lifetime structure (a miss is logged there) and reads it from
/// the link store; nothing when either does not hold it.
std::optional<zel::nav::middleware::interface::types::routing::BasicLink> lookupLifetimeLink(
    hybridmap::Lifetime& lifetime, const zel::nav::middleware::interface::types::routing::GlobalLinkId& id);

/// `mapInfoStatus21` and the three link flags from a link's attribute flag word, or 4 without a link.
void convertLinkAttributes(xog::services::positioning::datatypes::DT_posMapInfo_struct& record,
                           const std::optional<zel::nav::middleware::interface::types::routing::BasicLink>& link);

/// The lane members of a candidate whose lane part is present.
void convertLaneInfo(xog::services::positioning::datatypes::DT_posMapInfo_struct& record, const CandidateLaneData& lane);
/// convertLaneInfo when the lane part is present, else `mapInfoFlag1` = false.
void convertOptionalLaneInfo(xog::services::positioning::datatypes::DT_posMapInfo_struct& record,
                             const CandidateLaneData& lane);

/// The `posMapInfo` record of a candidate.
xog::services::positioning::datatypes::DT_posMapInfo_struct convertMapInfo(
    const zel::nav::sdk::positioning::PositionCandidate& candidate, hybridmap::Lifetime& lifetime);
