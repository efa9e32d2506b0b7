// MapOnlyMatch: a lane from the map alone when the camera lines cannot place the car: the only
// fitting lane on the cross-section, the previous lane followed along the lane graph, or the
// previous lane carried on by dead reckoning with a decaying probability.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <geos/geom/Coordinate.h>

#include "lanematching/LaneMatchRecords.h"
#include "lanematching/core/dlm/IDataProvider.h"
#include "lanematching/core/ortho_intersection/CrossingLookups.h"

namespace zel::nav::sdk::positioning::lanematching::core::matching {

struct MapOnlyMatchParams {
    double laneSearchDistance = 4.0;  ///< metres
    double headingTolerance = 25.0;   ///< degrees
    double lookAheadLength = 40.0;    ///< metres
    double distanceTolerance = 0.5;   ///< metres
    uint8_t strict = 0;               ///< lane types 5 to 7 unusable, boundary types 3, 4, 8, 13 not crossable
    uint8_t acceptReverseHeading = 0;
    double uniqueLaneHeadingTolerance = 60.0;  ///< degrees
    int32_t deadReckoningMode = 2;
    double probabilityDecay = 0.04;
    double minimumProbability = 0.05;
};

class IMapOnlyMatch {
public:
    virtual ~IMapOnlyMatch() = default;
    virtual LaneMatchResult match(const LaneMatchDetails& details) const = 0;

protected:
    IMapOnlyMatch() = default;
    IMapOnlyMatch(const IMapOnlyMatch&) = default;
    IMapOnlyMatch& operator=(const IMapOnlyMatch&) = default;
};

class MapOnlyMatch : public IMapOnlyMatch {
public:
    /// A lane and a point on its centre line.
    struct Found {
        const dlm::Lane* lane = nullptr;
        geos::geom::Coordinate point;
    };

    explicit MapOnlyMatch(const dlm::IDataProvider& provider, const MapOnlyMatchParams& params = MapOnlyMatchParams())
        : m_provider(provider), m_params(params)
    {
    }

    LaneMatchResult match(const LaneMatchDetails& details) const override;

    bool usableLaneType(int32_t laneType) const;
    bool crossableMarking(int32_t boundaryType) const;
    /// The unique-lane test of two headings.
    bool headingsFit(double a, double b) const;
    /// The crossing test of a lane's heading at its crossing against the vehicle heading.
    bool crossingFits(double vehicleHeading, double laneHeading) const;

    /// The lane from `laneId` on (at most 6 along single successors) that crosses a line across
    /// the vehicle, 2 x halfLength long, in the driving direction.
    std::optional<Found> followLane(uint64_t laneId, double halfLength, const LaneMatchDetails& details) const;
    /// A lane on the side (-1, +1) of the entry that the car could reach over crossable boundaries.
    bool reachableNeighbour(const ortho_intersection::MapCrossings& list, int32_t entry, int32_t side) const;
    /// The lane near the vehicle among the previous lane's segment and the one after it; writes
    /// the one hypothesis into the details.
    bool nearLaneSearch(LaneMatchDetails& details) const;
    /// The previous lane's sequences ahead, and those of its neighbours, carried by the distance moved.
    bool carriedLaneSearch(LaneMatchDetails& details) const;

    /// A point predicted on a lane sequence from the previous lane point and the distance moved.
    struct Predicted {
        const dlm::Lane* lane = nullptr;
        geos::geom::Coordinate point;
        double distance = 0.0;           ///< from the vehicle position, metres
        double headingDifference = 0.0;  ///< against the vehicle heading, degrees
    };
    std::optional<Predicted> predict(const std::vector<dlm::Lane*>& sequence, const LaneMatchDetails& details) const;

private:
    bool choose(std::vector<Predicted> predicted, LaneMatchDetails& details) const;
    static void writeHypothesis(const dlm::Lane& lane, const geos::geom::Coordinate& point, LaneMatchDetails& details);
    void deadReckon(LaneMatchResult& result, const LaneMatchDetails& details) const;

    const dlm::IDataProvider& m_provider;
    MapOnlyMatchParams m_params;
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::matching
