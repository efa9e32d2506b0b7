// Lookups over a cycle's map-crossing list: the boundary nearest to a lateral position and the
// lane that contains it.
#pragma once

#include <cstdint>

#include "lanematching/LaneMatchRecords.h"

namespace zel::nav::sdk::positioning::lanematching::core::ortho_intersection {

/// Two crossings this close (metres) are one place across the road.
inline constexpr double kSamePlace = 0.01;

/// The first `count` entries of a map-crossing array, sorted by lateral offset.
struct MapCrossings {
    const MapIntersectionInfo* entries = nullptr;
    int32_t count = 0;

    const MapIntersectionInfo* begin() const { return entries; }
    const MapIntersectionInfo* end() const { return entries + count; }
    const MapIntersectionInfo& operator[](int32_t index) const { return entries[index]; }
};

MapCrossings mapCrossingsOf(const LaneMatchDetails& details);

/// Index of the boundary entry nearest to x, searched from `start` in direction `step` (+1 or
/// -1); -1 for a bad start or step or when there is none.
int32_t nearestBoundary(const MapCrossings& list, int32_t start, int32_t step, double x);
/// Index of the lane entry between the boundaries around x (doubled boundaries stepped over), or -1.
int32_t laneAtOffset(const MapCrossings& list, int32_t start, int32_t step, double x);
/// laneAtOffset from an entry of the list; the entry found, or list.end() when there is none.
const MapIntersectionInfo* laneEntryAt(const MapCrossings& list, const MapIntersectionInfo* entry, int32_t step,
                                       double x);
/// laneEntryAt from the first entry towards the right.
const MapIntersectionInfo* laneEntryAtOffset(const MapCrossings& list, double x);

}  // namespace zel::nav::sdk::positioning::lanematching::core::ortho_intersection
