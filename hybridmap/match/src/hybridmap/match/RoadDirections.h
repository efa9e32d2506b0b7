// The travel directions of a road network near a position, by which a heading derived from scattered
// fixes is aligned with the one road it runs along.
#pragma once

#include "hybridmap/osm/OsmNetwork.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace hybridmap::match {

/// Roads whose directions near a position differ by more than this (degrees) are different roads
/// to a heading: a junction, a fork, a crossing.
constexpr double kRoadsAgreeDeg = 10.0;

/// A vehicle keeps to a lane beside the line of its road's way: a road is within reach of a
/// track point wider by this (metres).
constexpr double kRoadHalfWidthM = 5.0;

/// A track point known no closer than this (metres) is not aligned with any road: too many roads
/// run within its reach to tell by direction which one is driven.
constexpr double kMostReachM = 100.0;

/// What a derived heading is aligned against: where the track is and how well it and its heading
/// are known.
struct TrackPoint {
    double lonDeg = 0;
    double latDeg = 0;
    /// Degrees clockwise from north.
    double headingDeg = 0;
    /// How far from the position (metres) a road may run and still be the one driven.
    double reachM = 0;
    /// How far from the heading (degrees) a road's direction may lie and still be the one driven.
    double toleranceDeg = 0;
};

/// A link near a position: its piece nearest the position (the piece from point `point` - 1 to
/// `point`), where on that piece (0 to 1 from its first point), how far (metres), and the piece's
/// heading in the way's node order.
struct LinkNear {
    std::uint32_t link = 0;
    std::uint32_t point = 0;
    double fraction = 0;
    double distanceM = 0;
    double alongDeg = 0;
};

class RoadDirections {
public:
    /// Indexes the pieces of the network's links (between consecutive points) by where they lie.
    explicit RoadDirections(const osm::RoadNetwork& network);

    /// The direction of travel, degrees clockwise from north, of the road that the track point runs
    /// along: of every link within reach, the direction allowed on its nearest piece that is nearer
    /// the heading; of those within tolerance of the heading, the nearest link's. None when no link
    /// is within reach and tolerance, or when two such links differ by more than `kRoadsAgreeDeg`:
    /// the heading alone cannot tell which road is driven there; none for a reach beyond
    /// `kMostReachM` or a position or heading that is not a number.
    std::optional<double> alignedHeading(const TrackPoint& point) const;

    /// Every link with a piece within `reachM` of the position, each once with its nearest piece,
    /// in no particular order; none for a position that is not a number.
    std::vector<LinkNear> linksNear(double lonDeg, double latDeg, double reachM) const;

    const osm::RoadNetwork& network() const { return m_network; }

private:
    struct Piece {
        std::uint32_t link;
        std::uint32_t point;
    };
    struct CellPiece {
        std::int64_t cell;
        Piece piece;
    };

    std::int64_t cellOf(std::int64_t column, std::int64_t row) const;

    const osm::RoadNetwork& m_network;
    /// Pieces by cell of a grid of `kCellDeg` in latitude and longitude, sorted by cell.
    std::vector<CellPiece> m_cells;
};

}  // namespace hybridmap::match
