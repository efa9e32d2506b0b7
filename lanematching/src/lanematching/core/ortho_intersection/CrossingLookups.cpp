// Nearest boundary and containing lane over a sorted map-crossing list.
#include "lanematching/core/ortho_intersection/CrossingLookups.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace zel::nav::sdk::positioning::lanematching::core::ortho_intersection {

namespace {

// Answers which boundary is nearest to a lateral position and which lane holds it, by walking
// outward through crossings sorted by offset. The lane lookup starts from the nearest boundary and
// turns back towards the position; the pointer versions wrap the index version. The early stops
// rely on the sorting.
bool inList(const MapCrossings& list, int32_t index) { return index >= 0 && index < list.count; }

}  // namespace

MapCrossings mapCrossingsOf(const LaneMatchDetails& details)
{
    return {details.mapCrossings.data(), static_cast<int32_t>(details.mapCount)};
}

int32_t nearestBoundary(const MapCrossings& list, int32_t start, int32_t step, double x)
{
    if (!inList(list, start) || std::abs(step) != 1) {
        return -1;
    }
    double best = std::numeric_limits<double>::max();
    int32_t result = -1;
    // Distances shrink and then grow along a sorted list, so the walk ends once one exceeds the
    // best by more than kSamePlace. For x = 0 and boundaries at -3, -1 and 1.5 it stops at 1.5 and
    // returns -1's index.
    for (int32_t i = start; inList(list, i); i += step) {
        if (list[i].kind != MapIntersectionInfo::kBoundary) {
            continue;
        }
        const double d = std::fabs(x - list[i].lateralOffset);
        if (d < best) {
            result = i;
            best = d;
        } else if (std::fabs(d - best) > kSamePlace) {
            break;
        }
    }
    return result;
}

int32_t laneAtOffset(const MapCrossings& list, int32_t start, int32_t step, double x)
{
    int32_t i = nearestBoundary(list, start, step, x);
    if (i < 0) {
        return -1;
    }
    const double c = list[i].lateralOffset;
    // With boundaries at -1.5 and 2.0 and x = 0.5, the nearest is 2.0, right of x, so the lane is
    // sought leftwards.
    const int32_t direction = c > x ? -1 : 1;
    for (i += direction; inList(list, i); i += direction) {
        const MapIntersectionInfo& entry = list[i];
        if (entry.kind == MapIntersectionInfo::kCentreLine) {
            return i;
        }
        if (entry.kind != MapIntersectionInfo::kBoundary || std::fabs(entry.lateralOffset - c) > kSamePlace) {
            return -1;
        }
    }
    return -1;
}

const MapIntersectionInfo* laneEntryAt(const MapCrossings& list, const MapIntersectionInfo* entry, int32_t step,
                                       double x)
{
    // Passing list.end() yields index count, which fails the range check and comes back as
    // list.end().
    const int32_t index = laneAtOffset(list, static_cast<int32_t>(entry - list.begin()), step, x);
    return index < 0 ? list.end() : list.begin() + index;
}

const MapIntersectionInfo* laneEntryAtOffset(const MapCrossings& list, double x)
{
    return laneEntryAt(list, list.begin(), 1, x);
}

}  // namespace zel::nav::sdk::positioning::lanematching::core::ortho_intersection
