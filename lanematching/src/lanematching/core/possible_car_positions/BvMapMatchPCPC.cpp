// Anchored pairings of camera lines with map boundaries and their scores.
#include "lanematching/core/possible_car_positions/BvMapMatchPCPC.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lanematching/Geodesy.h"

namespace zel::nav::sdk::positioning::lanematching::core::possible_car_positions {

namespace {

/// A lane narrower than this (metres) is a gap between doubled lines.
constexpr double kMinLaneWidth = 1.5;
/// The squared offset a camera line's weight is taken at, at least.
constexpr double kMinSquaredOffset = 1e-6;

// Finds possible lateral car positions by assuming in turn that a camera line and a map boundary
// are the same line. Each such pairing gives a shift, under which the other camera lines are
// assigned to boundaries; the weighted mean of the resulting offsets is the candidate position. It
// is kept only inside a wide enough lane with a boundary on either side, and then scored by the
// configured mode. calculatePositions() starts the list afresh and needs both crossing lists in
// order, while appendPosition() adds a single entry to what is there.
enum PositionCostMode : int32_t { kFullScore = 1, kShiftOnly = 2, kNoScore = 3 };

}  // namespace

BvMapMatchPCPC::BvMapMatchPCPC(const matching::BvMapMatchParams& params, int32_t anchorCount)
    : BvMapMatchPCPC(std::make_unique<matching::BvMapMatch>(params), anchorCount)
{
}

// Takes ownership of the matcher, which must not be null because pairing and scoring dereference
// it.
BvMapMatchPCPC::BvMapMatchPCPC(std::unique_ptr<matching::BvMapMatch> match, int32_t anchorCount)
    : m_match(std::move(match)), m_anchorCount(anchorCount)
{
}

bool BvMapMatchPCPC::appendPosition(PcpArray& pcps, uint32_t& pcpCount,
                                    const ortho_intersection::OrthoLineWrapper& wrapper, double lateralPosition,
                                    const core::dlm::LaneInfo& laneInfo)
{
    // A full list is left untouched, and the caller learns of it from the return value.
    if (pcpCount >= pcps.size()) {
        return false;
    }
    PossibleCarPosition& entry = pcps[pcpCount];
    entry.score = 0.0;
    entry.lateralPosition = lateralPosition;
    const geos::geom::Coordinate point = wrapper.pointAtVehicle(lateralPosition);
    entry.longitude = point.x;
    entry.latitude = point.y;
    entry.laneInfo = laneInfo;
    ++pcpCount;
    return true;
}

bool BvMapMatchPCPC::mapListInOrder(const ortho_intersection::MapCrossings& map)
{
    if (map.count == 0) {
        return true;
    }
    // In a sorted list the first offset is the smallest, so checking it alone rules out minus
    // infinity. Equal offsets are in order.
    return !(map[0].lateralOffset < -std::numeric_limits<double>::max()) &&
           std::is_sorted(map.begin(), map.end(), [](const MapIntersectionInfo& a, const MapIntersectionInfo& b) {
               return a.lateralOffset < b.lateralOffset;
           });
}

bool BvMapMatchPCPC::cameraListInOrder(const BvCrossings& camera)
{
    if (camera.count == 0) {
        return true;
    }
    // Sorting by squared offset puts the lines with the smallest offsets first, and these become
    // the anchors.
    return !(camera[0].squaredOffset < 0.0) &&
           std::is_sorted(camera.entries, camera.entries + camera.count,
                          [](const BvLineIntersection& a, const BvLineIntersection& b) {
                              return a.squaredOffset < b.squaredOffset;
                          });
}

void BvMapMatchPCPC::calculatePositions(PcpArray& pcps, uint32_t& pcpCount,
                                        const ortho_intersection::OrthoLineWrapper& wrapper,
                                        const BvCrossings& camera, const ortho_intersection::MapCrossings& map)
{
    // Reset before the order checks, so refused input yields an empty list and not the previous
    // one.
    pcpCount = 0;
    if (!mapListInOrder(map) || !cameraListInOrder(camera)) {
        return;
    }
    const int32_t anchors = std::min(m_anchorCount, camera.count);
    for (int32_t a = 0; a < anchors; ++a) {
        for (int32_t b = 0; b < map.count; ++b) {
            // The capacity test also keeps pcps[pcpCount] below within bounds.
            if (map[b].kind != MapIntersectionInfo::kBoundary || pcpCount >= pcps.size()) {
                continue;
            }
            // The count grows only on success, so the next pairing reuses the slot of a rejected
            // one.
            if (pairAnchor(a, b, pcps[pcpCount], static_cast<int16_t>(pcpCount), wrapper, camera, map)) {
                ++pcpCount;
            }
        }
    }
}

bool BvMapMatchPCPC::pairAnchor(int32_t anchor, int32_t boundary, PossibleCarPosition& entry, int16_t index,
                                const ortho_intersection::OrthoLineWrapper& wrapper, const BvCrossings& camera,
                                const ortho_intersection::MapCrossings& map) const
{
    const BvLineIntersection& a = camera[anchor];
    // A boundary at 3.5 and a camera line at 1.5 give a shift of 2.0.
    const double shift = map[boundary].lateralOffset - a.lateralOffset;
    matching::Assignment assignment{{boundary, matching::AssignedPair{map[boundary].lateralOffset, a}}};
    double sumCost = m_match->matchCost(a, boundary, assignment, map, shift).withoutDistance;
    for (int32_t c = 0; c < camera.count; ++c) {
        if (c == anchor) {
            continue;
        }
        matching::MatchCost cost;
        // The assignment is handed on from line to line, starting with the anchor's pair; the mean
        // below covers what it holds at the end.
        m_match->bestBoundary(assignment, cost, camera[c], map, shift);
        sumCost += cost.withoutDistance;
    }
    double weighted = 0.0;
    double weights = 0.0;
    for (const auto& [index, pair] : assignment) {
        // The weight is the squared offset to the power of weightExponent; the floor keeps the
        // logarithm finite at offset 0. With exponent -1, squared offsets 1 and 4 weigh 1 and
        // 0.25, so differences 2.0 and 2.5 give x = 2.625 / 1.25 = 2.1.
        const double weight = std::exp(m_match->params().weightExponent *
                                       std::log(std::max(pair.camera.squaredOffset, kMinSquaredOffset)));
        weighted += weight * (pair.boundaryOffset - pair.camera.lateralOffset);
        weights += weight;
    }
    const double x = assignment.empty() ? kNaN : weighted / weights;
    const int32_t lane = ortho_intersection::laneAtOffset(map, 0, 1, x);
    // The index checks come first, as they keep lane - 1 and lane + 1 inside the list.
    if (lane <= 0 || lane + 1 >= map.count || map[lane - 1].kind != MapIntersectionInfo::kBoundary ||
        map[lane + 1].kind != MapIntersectionInfo::kBoundary) {
        return false;
    }
    const double width = geodesicDistance(map[lane - 1].longitude, map[lane - 1].latitude, map[lane + 1].longitude,
                                          map[lane + 1].latitude);
    // Written as a negation so that a NaN width is rejected too.
    if (!(width > kMinLaneWidth)) {
        return false;
    }
    // The entry is written only after the last check, so a rejected pairing leaves it unchanged.
    entry.index = index;
    entry.lateralPosition = x;
    const geos::geom::Coordinate point = wrapper.pointAtVehicle(x);
    entry.longitude = point.x;
    entry.latitude = point.y;
    entry.laneInfo = map[lane].laneInfo;
    entry.score = scorePosition(shift, x, sumCost, assignment);
    return true;
}

double BvMapMatchPCPC::scorePosition(double shift, double x, double sumCost,
                                     const matching::Assignment& assignment) const
{
    const matching::BvMapMatchParams& params = m_match->params();
    switch (params.positionCostMode) {
    case kFullScore:
        // x - shift is how far the mean moved from the anchor's own shift: 2.1 against 2.0 with
        // weight 2 adds 0.02.
        return params.shiftWeight * (x - shift) * (x - shift) +
               params.distanceWeight * m_match->distanceSum(assignment, x) + sumCost;
    case kShiftOnly:
        return params.shiftWeight * (x - shift) * (x - shift);
    case kNoScore:
        return 0.0;
    default:
        // With an unknown mode the position is still listed, but with the largest finite score.
        return std::numeric_limits<double>::max();
    }
}

}  // namespace zel::nav::sdk::positioning::lanematching::core::possible_car_positions
