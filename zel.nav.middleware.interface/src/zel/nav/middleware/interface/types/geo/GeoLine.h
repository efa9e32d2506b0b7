// Polyline of the map interface: positions with the cumulative length of the line at each one,
// counting the memory of its arrays.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_GEOLINE_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_GEOLINE_H

#include "zel/nav/middleware/interface/types/geo/CountingAllocator.h"
#include "zel/nav/middleware/interface/types/geo/GeoBox.h"
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {

/// No point equals the one before it; the first cumulative distance is 0. Operations that need
/// segments throw `InvalidArgumentException` "There's no Line to analyse yet." below two points.
class GeoLine {
public:
    using Distance = GeoPosition::Distance;
    using Angle = GeoPosition::Angle;
    using Positions = std::vector<GeoPosition, CountingAllocator<GeoPosition>>;
    using Distances = std::vector<Distance, CountingAllocator<Distance>>;

    /// An empty line counting its own size and its arrays in its own counter.
    GeoLine();
    /// An empty line counting its arrays (not itself) in the caller's counter.
    explicit GeoLine(std::uint64_t* counter);
    /// Counts in its own counter, like the empty line.
    GeoLine(const GeoLine& other);
    /// Copies into the existing arrays; each line keeps its counter.
    GeoLine& operator=(const GeoLine& other);
    ~GeoLine() = default;

    /// Bytes counted in the line's own counter.
    std::uint64_t getMemoryCounter() const { return m_memory; }

    std::size_t size() const { return m_positions.size(); }
    bool empty() const { return m_positions.empty(); }
    void reserve(std::size_t points);
    const Positions& getPositions() const { return m_positions; }

    /// Adds a point `length` after the last one (0: the measured distance); a point equal to the
    /// last one is skipped. A cumulative distance beyond the `Distance` range throws
    /// `CommonUnitRangeError` and the point is not appended.
    void append(const GeoPosition& position, const Distance& length = Distance(0));
    /// Appends the other line's points with their segment lengths, skipping a shared joint.
    void appendLine(const GeoLine& other);
    /// The same with the other line's points from last to first.
    void appendLineReversed(const GeoLine& other);
    void reverse();

    const GeoPosition& getGeoPosition(std::size_t index) const;
    /// The cumulative distance at `index`; -1 the total length; 0 for an empty line.
    Distance getDistance(std::int64_t index) const;
    /// The largest index whose cumulative distance is not above `distance` (the last index at or
    /// beyond the end, 0 before the start).
    std::size_t getIndexAtDistance(const Distance& distance) const;
    GeoPosition getGeoPositionAtDistance(const Distance& distance) const;
    Angle getHeadingAtDistance(const Distance& distance) const;
    GeoBox getBoundingBox() const;
    bool intersects(const GeoBox& box) const;
    /// The line from `from` to `to` (0 <= from < to <= total length).
    GeoLine getSubline(const Distance& from, const Distance& to) const;
    /// The runs of points inside the box, each with the outside point before and after it.
    std::vector<GeoLine> getPartsInBox(const GeoBox& box) const;
    /// At most `maxPoints` points (at least the first and the last), found by halving ranges.
    GeoLine getReducedLine(std::size_t maxPoints) const;

    // Distance from a position to the line.

    /// Plain scan over all segments; `along` receives the distance along the line.
    Distance getDistanceTo(const GeoPosition& position, Distance* along = nullptr) const;
    /// Lower bound of the distance to the points from `start` to `end` (0 when the range is empty
    /// or `end` is not a point); may be negative.
    Distance getLowerBoundDistance(const GeoPosition& position, std::size_t start,
                                   std::size_t end) const;
    Distance getLowerBoundDistance(const GeoPosition& position) const;
    /// Best-first search over halved index ranges.
    Distance getNearestDistance(const GeoPosition& position, Distance* along = nullptr) const;
    /// The distance along the line to its point nearest to `position`.
    Distance getDistanceOnLine(const GeoPosition& position) const;

    /// Fewer points first, then the first differing point in Morton order.
    bool operator<(const GeoLine& other) const;
    /// Same points (cumulative distances not compared).
    bool operator==(const GeoLine& other) const { return m_positions == other.m_positions; }
    bool operator!=(const GeoLine& other) const { return !(*this == other); }
    bool operator>(const GeoLine& other) const { return !(*this < other) && !(*this == other); }

private:
    void requireSegments() const;
    /// Appends `other`'s points in the given order with their segment lengths.
    template <typename Order>
    void appendFrom(const GeoLine& other, Order order);

    std::uint64_t m_memory;
    Positions m_positions;
    Distances m_distances;
};

}}}}}  // namespace zel::nav::middleware::interface::types

#endif
