// Marking-type, angle, order and distance costs of a camera line on a map boundary.
#include "lanematching/core/matching/BvMapMatch.h"

#include <cmath>
#include <initializer_list>

#include "lanematching/Geodesy.h"

namespace zel::nav::sdk::positioning::lanematching::core::matching {

namespace {

// The cost of a pair that is not in the table or cannot be looked up.
constexpr double kMismatch = 3.0;
/// Camera marking type that is never looked up.
constexpr int32_t kUnlookedCameraType = 12;
constexpr double kQuarterTurn = 90.0;
constexpr double kHalfTurn = 180.0;
constexpr double kPoorQuality = 0.5;

/// Cells of the marking-type table that differ from the mismatch cost.
struct TypeCell {
    std::size_t camera;
    std::initializer_list<std::size_t> map;
    double cost;
};

}  // namespace

MarkingTypeCosts defaultMarkingTypeCosts()
{
    // Camera types 0 and 8 to 11 have no cell here, so their whole rows keep the mismatch cost.
    // Each camera and map index must stay below the table's dimensions, as the writes below are
    // not range-checked.
    static const TypeCell kCells[] = {
        {1, {3, 4, 5}, 0.0}, {1, {1, 13, 19, 23}, 0.25}, {1, {6}, 0.5},
        {2, {2, 6, 7, 10}, 0.0}, {2, {4}, 1.0}, {2, {5}, 0.5},
        {3, {7}, 0.0}, {4, {13}, 0.0}, {5, {12}, 0.0}, {6, {13}, 0.0}, {7, {12}, 0.0},
    };
    MarkingTypeCosts table;
    for (auto& row : table) {
        row.fill(kMismatch);
    }
    for (const TypeCell& cell : kCells) {
        for (std::size_t column : cell.map) {
            table[cell.camera][column] = cell.cost;
        }
    }
    return table;
}

// The first factor is zero when the shifted camera line falls exactly on the boundary. The second
// grows with s and shifts by at most 0.5 either way with the sign of m - x, so the term can be
// negative for a small s. For x = 0, c = 1, s = 1, m = 2 it is 1 x (0.5 + 0.4) = 0.9.
double distanceTerm(double x, double c, double s, double m)
{
    const double along = x + c - m;
    const double apart = m - x;
    return along * along * (s / (s + 1.0) + apart / (apart * apart + 1.0));
}

BvMapMatch::BvMapMatch(const BvMapMatchParams& params) : m_params(params) {}

double BvMapMatch::typeCost(int32_t cameraType, int32_t mapType) const
{
    // Negative types must be caught before the casts, which would turn them into huge indices.
    if (cameraType == kUnlookedCameraType || cameraType < 0 || mapType < 0 ||
        static_cast<std::size_t>(cameraType) >= kCameraMarkingTypes ||
        static_cast<std::size_t>(mapType) >= kMapMarkingTypes) {
        return kMismatch;
    }
    return m_params.markingTypeCosts[static_cast<std::size_t>(cameraType)][static_cast<std::size_t>(mapType)];
}

// Looks outward from the boundary to the nearest assigned one on each side and ignores those
// further away. With nothing assigned the penalty is 0.
double BvMapMatch::orderPenalty(const BvLineIntersection& camera, int32_t boundary, const Assignment& assignment,
                                const ortho_intersection::MapCrossings& list) const
{
    const double m = list[boundary].lateralOffset;
    const double c = camera.lateralOffset;
    double penalty = 0.0;
    for (int32_t i = boundary - 1; i >= 0; --i) {
        const auto left = assignment.find(i);
        if (left == assignment.end()) {
            continue;
        }
        // The crossing list is expected to run from left to right; an assigned boundary at a lower
        // index but clearly further right rules the pairing out.
        if (list[i].lateralOffset > m + ortho_intersection::kSamePlace) {
            return std::numeric_limits<double>::max();
        }
        const double b = left->second.camera.lateralOffset;
        if (b > c + ortho_intersection::kSamePlace) {
            // Beyond the tolerance, a left neighbour's camera line at 2.0 against this one at 1.5
            // adds 0.25.
            penalty += (b - c) * (b - c);
        }
        break;
    }
    for (int32_t i = boundary + 1; i < list.count; ++i) {
        const auto right = assignment.find(i);
        if (right == assignment.end()) {
            continue;
        }
        if (list[i].lateralOffset < m - ortho_intersection::kSamePlace) {
            return std::numeric_limits<double>::max();
        }
        const double b = right->second.camera.lateralOffset;
        if (b < c - ortho_intersection::kSamePlace) {
            penalty += (b - c) * (b - c);
        }
        break;
    }
    return penalty;
}

MatchCost BvMapMatch::matchCost(const BvLineIntersection& camera, int32_t boundary, const Assignment& assignment,
                                const ortho_intersection::MapCrossings& list, double x) const
{
    const MapIntersectionInfo& map = list[boundary];
    MatchCost cost;
    cost.typePart = m_params.typeWeight * typeCost(camera.markingType, map.boundaryType);
    const double delta = angleDifferenceDeg(camera.lineHeading, map.lineHeading);
    // Folds the difference so that a line's drawing direction does not matter: 90 degrees gives 1,
    // while 0 and 180 both give 0. A difference of 170 gives 10 / 90, about 0.11.
    const double a = std::fabs(delta) <= kQuarterTurn ? delta / kQuarterTurn : (kHalfTurn - std::fabs(delta)) / kQuarterTurn;
    cost.anglePart = m_params.angleWeight * a * a;
    cost.orderPart = m_params.orderWeight * orderPenalty(camera, boundary, assignment, list);
    cost.withoutDistance = cost.typePart + cost.anglePart + cost.orderPart;
    // The only part that depends on x, which is why the cost is also kept without it.
    cost.distanceTerm = m_params.distanceWeight *
                        distanceTerm(x, camera.lateralOffset, camera.squaredOffset, map.lateralOffset);
    cost.total = cost.withoutDistance + cost.distanceTerm;
    return cost;
}

bool BvMapMatch::bestBoundary(Assignment& assignment, MatchCost& cost, const BvLineIntersection& camera,
                              const ortho_intersection::MapCrossings& list, double x) const
{
    // Resets the caller's cost, so it reads as zero when the list has no free boundary left.
    cost = MatchCost();
    int32_t best = -1;
    MatchCost bestCost;
    for (int32_t i = 0; i < list.count; ++i) {
        // A boundary takes one camera line at most.
        if (list[i].kind != MapIntersectionInfo::kBoundary || assignment.count(i) != 0) {
            continue;
        }
        const MatchCost candidate = matchCost(camera, i, assignment, list, x);
        // The strict comparison keeps the lower index on a tie.
        if (best < 0 || candidate.total < bestCost.total) {
            best = i;
            bestCost = candidate;
        }
    }
    if (best < 0) {
        return false;
    }
    // The limit scales with line quality: with the default factor of 15, a quality of 0.8 accepts
    // totals up to 12.
    if (bestCost.total > camera.quality * m_params.acceptanceFactor) {
        // Leaving a line unmatched costs something only if its quality is above 0.5.
        const double penalty = (camera.quality - kPoorQuality) * 2.0 > 0.0 ? m_params.rejectionPenalty : 0.0;
        cost.withoutDistance = penalty;
        cost.total = penalty;
        return false;
    }
    // The assignment changes only on acceptance. Later calls then see this boundary as taken and
    // measure their order penalty against it, so the sequence in which lines are offered affects
    // the result.
    assignment[best] = AssignedPair{list[best].lateralOffset, camera};
    cost = bestCost;
    return true;
}

// Unlike in matchCost, distanceWeight is not applied here; a caller that mixes the two has to
// apply it. An empty assignment gives 0.
double BvMapMatch::distanceSum(const Assignment& assignment, double x) const
{
    double sum = 0.0;
    for (const auto& [index, pair] : assignment) {
        sum += distanceTerm(x, pair.camera.lateralOffset, pair.camera.squaredOffset, pair.boundaryOffset);
    }
    return sum;
}

}  // namespace zel::nav::sdk::positioning::lanematching::core::matching
