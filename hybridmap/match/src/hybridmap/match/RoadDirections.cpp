#include "hybridmap/match/RoadDirections.h"

#include "hybridmap/match/Degrees.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hybridmap::match {

namespace {

/// The side of a grid cell in degrees of latitude and of longitude: about 110 m north to south.
constexpr double kCellDeg = 0.001;
/// Cell columns and rows are kept apart in a key by this offset and shift.
constexpr std::int64_t kCellOffset = std::int64_t{1} << 20;
constexpr int kRowBits = 22;

std::int64_t cellIndex(double deg)
{
    return static_cast<std::int64_t>(std::floor(deg / kCellDeg));
}

/// A link within reach of the track point: the distance to its nearest piece and the direction
/// allowed there that lies nearer the heading.
struct Nearby {
    std::uint32_t link = 0;
    double distanceM = std::numeric_limits<double>::max();
    double directionDeg = 0;
};

}  // namespace

RoadDirections::RoadDirections(const osm::RoadNetwork& network) : m_network(network)
{
    for (std::uint32_t l = 0; l < network.links.size(); ++l) {
        const auto& points = network.links[l].points;
        for (std::uint32_t p = 1; p < points.size(); ++p) {
            // The cells of points along the piece at most half a cell apart: the query looks a cell
            // further, so that a piece that only cuts a cell's corner is found all the same.
            const auto [lon0, lat0] = points[p - 1];
            const auto [lon1, lat1] = points[p];
            const double span = std::max(std::fabs(lon1 - lon0), std::fabs(lat1 - lat0));
            const int steps = 1 + static_cast<int>(std::ceil(2 * span / kCellDeg));
            std::int64_t last = -1;
            for (int s = 0; s <= steps; ++s) {
                const double t = static_cast<double>(s) / steps;
                const std::int64_t cell =
                    cellOf(cellIndex(lon0 + t * (lon1 - lon0)), cellIndex(lat0 + t * (lat1 - lat0)));
                if (cell != last) {
                    m_cells.push_back({cell, {l, p}});
                    last = cell;
                }
            }
        }
    }
    std::sort(m_cells.begin(), m_cells.end(), [](const CellPiece& a, const CellPiece& b) {
        return a.cell != b.cell ? a.cell < b.cell
               : a.piece.link != b.piece.link ? a.piece.link < b.piece.link
                                              : a.piece.point < b.piece.point;
    });
    m_cells.erase(std::unique(m_cells.begin(), m_cells.end(),
                              [](const CellPiece& a, const CellPiece& b) {
                                  return a.cell == b.cell && a.piece.link == b.piece.link &&
                                         a.piece.point == b.piece.point;
                              }),
                  m_cells.end());
}

std::int64_t RoadDirections::cellOf(std::int64_t column, std::int64_t row) const
{
    return ((column + kCellOffset) << kRowBits) | (row + kCellOffset);
}

std::vector<LinkNear> RoadDirections::linksNear(double lonDeg, double latDeg, double reachM) const
{
    // A plane around the position: metres east and north.
    const double east = metresPerDegreeEast(latDeg);
    const double north = kMetresPerDegreeOnTheMeanSphere;
    std::vector<LinkNear> nearby;
    if (!(reachM >= 0 && reachM <= kMostReachM) || !(east > 0) || !std::isfinite(lonDeg)) {
        return nearby;
    }
    const std::int64_t reachColumns = static_cast<std::int64_t>(std::ceil(reachM / east / kCellDeg)) + 1;
    const std::int64_t reachRows = static_cast<std::int64_t>(std::ceil(reachM / north / kCellDeg)) + 1;
    const std::int64_t column = cellIndex(lonDeg);
    const std::int64_t row = cellIndex(latDeg);
    for (std::int64_t c = column - reachColumns; c <= column + reachColumns; ++c) {
        const auto first = std::lower_bound(m_cells.begin(), m_cells.end(), cellOf(c, row - reachRows),
                                            [](const CellPiece& a, std::int64_t key) { return a.cell < key; });
        const std::int64_t lastCell = cellOf(c, row + reachRows);
        for (auto it = first; it != m_cells.end() && it->cell <= lastCell; ++it) {
            const osm::NetworkLink& link = m_network.links[it->piece.link];
            const auto [lon0, lat0] = link.points[it->piece.point - 1];
            const auto [lon1, lat1] = link.points[it->piece.point];
            const double ax = (lon0 - lonDeg) * east;
            const double ay = (lat0 - latDeg) * north;
            const double dx = (lon1 - lon0) * east;
            const double dy = (lat1 - lat0) * north;
            const double squared = dx * dx + dy * dy;
            if (!(squared > 0)) {
                continue;
            }
            const double t = std::clamp(-(ax * dx + ay * dy) / squared, 0.0, 1.0);
            const double distance = std::hypot(ax + t * dx, ay + t * dy);
            if (distance > reachM) {
                continue;
            }
            auto known = std::find_if(nearby.begin(), nearby.end(),
                                      [&](const LinkNear& n) { return n.link == it->piece.link; });
            const LinkNear found{it->piece.link, it->piece.point, t, distance, headingOf(dx, dy)};
            if (known == nearby.end()) {
                nearby.push_back(found);
            } else if (distance < known->distanceM) {
                *known = found;
            }
        }
    }
    return nearby;
}

std::optional<double> RoadDirections::alignedHeading(const TrackPoint& point) const
{
    if (!(point.reachM > 0 && point.reachM <= kMostReachM) || !std::isfinite(point.headingDeg)) {
        return std::nullopt;
    }
    std::vector<Nearby> nearby;
    for (const LinkNear& near : linksNear(point.lonDeg, point.latDeg, point.reachM)) {
        const osm::NetworkLink& link = m_network.links[near.link];
        const double along = near.alongDeg;
        const double against = oppositeOf(along);
        double direction = along;
        if (link.direction == osm::LinkDirection::Against ||
            (link.direction == osm::LinkDirection::Both &&
             angleBetween(against, point.headingDeg) < angleBetween(along, point.headingDeg))) {
            direction = against;
        }
        if (angleBetween(direction, point.headingDeg) <= point.toleranceDeg) {
            nearby.push_back({near.link, near.distanceM, direction});
        }
    }
    if (nearby.empty()) {
        return std::nullopt;
    }
    const Nearby& nearest = *std::min_element(
        nearby.begin(), nearby.end(), [](const Nearby& a, const Nearby& b) { return a.distanceM < b.distanceM; });
    for (const Nearby& n : nearby) {
        if (angleBetween(n.directionDeg, nearest.directionDeg) > kRoadsAgreeDeg) {
            return std::nullopt;
        }
    }
    return nearest.directionDeg;
}

}  // namespace hybridmap::match
