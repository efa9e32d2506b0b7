// BvMapMatch: how well a camera-line crossing fits a map-boundary crossing under a lateral shift
// (marking types, headings, order among the assigned lines, distance), and the best boundary.
#pragma once

#include <cstdint>
#include <limits>
#include <map>

#include "lanematching/LaneMatchRecords.h"
#include "lanematching/core/matching/BvMapMatchParams.h"
#include "lanematching/core/ortho_intersection/CrossingLookups.h"

namespace zel::nav::sdk::positioning::lanematching::core::matching {

class IBvMapMatch {
public:
    virtual ~IBvMapMatch() = default;

protected:
    IBvMapMatch() = default;
    IBvMapMatch(const IBvMapMatch&) = default;
    IBvMapMatch& operator=(const IBvMapMatch&) = default;
};

/// The cost of one pairing.
struct MatchCost {
    double withoutDistance = 0.0;
    double total = 0.0;
    double typePart = 0.0;
    double anglePart = 0.0;
    double orderPart = 0.0;
    double zero = 0.0;
    double distanceTerm = 0.0;
    double largest = std::numeric_limits<double>::max();
};

/// A map boundary with the camera crossing assigned to it.
struct AssignedPair {
    double boundaryOffset = 0.0;
    BvLineIntersection camera;
};
/// Boundary crossings (by their index in the crossing list) and their camera crossings.
using Assignment = std::map<int32_t, AssignedPair>;

class BvMapMatch : public IBvMapMatch {
public:
    explicit BvMapMatch(const BvMapMatchParams& params);

    const BvMapMatchParams& params() const { return m_params; }

    /// The cost of the camera crossing on the boundary crossing `boundary` of the list under shift x.
    MatchCost matchCost(const BvLineIntersection& camera, int32_t boundary, const Assignment& assignment,
                        const ortho_intersection::MapCrossings& list, double x) const;
    /// Assigns the camera crossing to the free boundary of the lowest total cost when it is
    /// acceptable; otherwise `cost` holds the rejection penalty (0 for a poor line).
    bool bestBoundary(Assignment& assignment, MatchCost& cost, const BvLineIntersection& camera,
                      const ortho_intersection::MapCrossings& list, double x) const;
    /// The unweighted distance terms of all pairs at lateral position x.
    double distanceSum(const Assignment& assignment, double x) const;
    /// The order penalty of the camera crossing on the boundary: the largest double when the
    /// assigned neighbours lie on the wrong side, else the squared distances to out-of-order lines.
    double orderPenalty(const BvLineIntersection& camera, int32_t boundary, const Assignment& assignment,
                        const ortho_intersection::MapCrossings& list) const;
    double typeCost(int32_t cameraType, int32_t mapType) const;

private:
    BvMapMatchParams m_params;
};

/// (x + c - m)^2 x (s / (s + 1) + (m - x) / ((m - x)^2 + 1)).
double distanceTerm(double x, double c, double s, double m);

}  // namespace zel::nav::sdk::positioning::lanematching::core::matching
