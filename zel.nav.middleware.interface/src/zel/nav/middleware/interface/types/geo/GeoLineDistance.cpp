// Distance from a position to a line: plain scan, lower bounds and best-first search.
#include "zel/nav/middleware/interface/types/geo/GeoLine.h"

#include "zel/nav/middleware/interface/types/geo/GeoLineChecks.h"

#include <queue>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {

namespace {

// Finds how close a position comes to a line and where along it that happens. getDistanceTo
// measures each segment in turn, while getNearestDistance keeps index ranges in a heap and splits
// the one with the smallest lower bound until that range is a single segment, whose bound is its
// exact distance. Both need at least two points and report the place as the cumulative length at
// the segment's start plus the offset within it.
constexpr std::int32_t kNoDistance = 2000000000;

/// A range of point indices keyed by its negated lower bound, so that a max-heap yields the
/// range that may come closest first.
struct SearchEntry {
    std::uint64_t start;
    std::uint64_t end;
    std::int32_t key;
    bool operator<(const SearchEntry& other) const { return key < other.key; }
};

}  // namespace

GeoLine::Distance GeoLine::getDistanceTo(const GeoPosition& position, Distance* along) const {
    requireSegments();
    std::int32_t best = kNoDistance;
    for (std::size_t i = 0; i + 1 < m_positions.size(); ++i) {
        Distance segmentAlong(0);
        const std::int32_t d =
            position.getDistanceToSegment(m_positions[i], m_positions[i + 1], &segmentAlong).getCount();
        // Strictly smaller, so among equally near segments the first one decides `along`.
        if (d < best) {
            best = d;
            if (along != nullptr) {
                *along = m_distances[i] + segmentAlong;
            }
        }
    }
    return Distance(best);
}

GeoLine::Distance GeoLine::getLowerBoundDistance(const GeoPosition& position, std::size_t start,
                                                 std::size_t end) const {
    if (start > end || end >= m_positions.size()) {
        return Distance(0);
    }
    // A single segment gets its exact distance, which lets the search stop there without measuring
    // again.
    if (end - start == 1) {
        return position.getDistanceToSegment(m_positions[start], m_positions[end]);
    }
    // By the triangle inequality the two end distances add up to at most the span plus twice the
    // distance to any point between. With 500 and 700 to the ends and a span of 1000 the bound is
    // (1200 - 1000) / 2 = 100. This presumes cumulative lengths no shorter than the direct ones.
    const Distance sum = position.getDistance(m_positions[start]) + position.getDistance(m_positions[end]);
    const Distance span = m_distances[end] - m_distances[start];
    const Distance difference = sum - span;
    return Distance(difference.getCount() / 2);
}

GeoLine::Distance GeoLine::getLowerBoundDistance(const GeoPosition& position) const {
    requireSegments();
    return getLowerBoundDistance(position, 0, m_positions.size() - 1);
}

GeoLine::Distance GeoLine::getNearestDistance(const GeoPosition& position, Distance* along) const {
    requireSegments();
    if (m_positions.size() == 2) {
        return position.getDistanceToSegment(m_positions[0], m_positions[1], along);
    }
    const auto entry = [this, &position](std::uint64_t start, std::uint64_t end) {
        return SearchEntry{start, end, -getLowerBoundDistance(position, start, end).getCount()};
    };
    std::priority_queue<SearchEntry> queue;
    queue.push(entry(0, m_positions.size() - 1));
    while (queue.top().end - queue.top().start > 1) {
        const SearchEntry top = queue.top();
        // Both halves keep the middle point so that no segment is lost: 0 to 5 becomes 0 to 2 and
        // 2 to 5.
        const std::uint64_t middle = (top.start + top.end) / 2;
        const SearchEntry first = entry(top.start, middle);
        const SearchEntry second = entry(middle, top.end);
        queue.pop();
        queue.push(first);
        queue.push(second);
    }
    const SearchEntry& nearest = queue.top();
    // Every range left in the heap has a bound at least this large, so none can come closer.
    const Distance result(-nearest.key);
    if (along != nullptr) {
        Distance segmentAlong(0);
        position.getDistanceToSegment(m_positions[nearest.start], m_positions[nearest.end], &segmentAlong);
        *along = m_distances[nearest.start] + segmentAlong;
    }
    return result;
}

GeoLine::Distance GeoLine::getDistanceOnLine(const GeoPosition& position) const {
    Distance along(0);
    getNearestDistance(position, &along);
    return along;
}

}}}}}  // namespace zel::nav::middleware::interface::types
