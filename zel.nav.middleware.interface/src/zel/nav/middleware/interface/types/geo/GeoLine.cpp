// Building, reversing, interpolating, cutting and reducing lines.
#include "zel/nav/middleware/interface/types/geo/GeoLine.h"

#include "zel/nav/middleware/interface/types/geo/GeoLineChecks.h"

#include <algorithm>
#include <cmath>
#include <queue>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {

namespace {

using geo::throwInvalidArgument;

// Keeps a line as two parallel lists: the positions, and for each the distance in centimetres from
// the first point along the line. The lists must stay equally long and the distances start at 0,
// which append ensures for new points; joining, cutting and reducing build their results through
// it. Lookups by distance search the cumulative list for a segment and then work on its two end
// points. Both lists take their memory through a counting allocator bound to one counter for the
// life of the line.
constexpr char kInvalidIndexMessage[] = "Invalid List Index";
constexpr char kEmptyAppendMessage[] = "An empty Line should be appended.";
constexpr char kSublineMessage[] = "GeoLine::getSubline paramCheck unsuccessful";
constexpr char kInvalidDistanceMessage[] = "Invalid Distance on Link";

/// A range of point indices with the chord length between its ends, longest first.
struct ChordRange {
    std::size_t start;
    std::size_t end;
    std::uint32_t chord;
    // std::priority_queue hands out its largest element first, so comparing chords puts the
    // longest range on top.
    bool operator<(const ChordRange& other) const { return chord < other.chord; }
};

/// A double coordinate truncated toward zero into 64 bits (0 when it is not finite or too large).
std::int64_t truncated(double value) {
    // Converting a double outside the 64-bit range is undefined, and the limit stays a little
    // below 2^63, about 9.22e18.
    constexpr double kLimit = 9.0e18;
    return std::isfinite(value) && std::fabs(value) < kLimit ? static_cast<std::int64_t>(value) : 0;
}

}  // namespace

// The count starts with the object itself, and both lists then add their blocks to the same
// member.
GeoLine::GeoLine()
    : m_memory(sizeof(GeoLine)),
      m_positions(Positions::allocator_type(&m_memory)),
      m_distances(Distances::allocator_type(&m_memory)) {}

// Block sizes go to the caller's counter, which has to outlive the line. With a null counter the
// first allocation throws std::bad_alloc.
GeoLine::GeoLine(std::uint64_t* counter)
    : m_memory(0), m_positions(Positions::allocator_type(counter)),
      m_distances(Distances::allocator_type(counter)) {}

// Delegating first binds the allocators to this line's own m_memory. Copying the lists directly
// would copy allocators that point into the other line; assignment copies elements and leaves the
// allocators in place.
GeoLine::GeoLine(const GeoLine& other) : GeoLine() {
    m_distances = other.m_distances;
    m_positions = other.m_positions;
}

GeoLine& GeoLine::operator=(const GeoLine& other) {
    if (this != &other) {
        m_distances = other.m_distances;
        m_positions = other.m_positions;
    }
    return *this;
}

void GeoLine::reserve(std::size_t points) {
    m_positions.reserve(points);
    m_distances.reserve(points);
}

void GeoLine::requireSegments() const {
    if (m_positions.size() < 2) {
        geo::throwNoLine();
    }
}

// A first point always gets distance 0, whatever length is passed. A later point equal to the last
// one is dropped together with its length, and a length of 0 means that the distance is measured
// from the positions.
void GeoLine::append(const GeoPosition& position, const Distance& length) {
    if (m_positions.empty()) {
        m_positions.push_back(position);
        try {
            m_distances.push_back(Distance(0));
        } catch (...) {
            m_positions.pop_back();
            throw;
        }
        return;
    }
    if (position == m_positions.back()) {
        return;
    }
    const Distance segment = length.getCount() != 0 ? length : position.getDistance(m_positions.back());
    const Distance cumulative = m_distances.back() + segment;
    m_positions.push_back(position);
    // If the second list cannot grow, the position just added is taken back so that both lists
    // keep the same size.
    try {
        m_distances.push_back(cumulative);
    } catch (...) {
        m_positions.pop_back();
        throw;
    }
}

template <typename Order>
void GeoLine::appendFrom(const GeoLine& other, Order order) {
    if (other.empty()) {
        throwInvalidArgument(kEmptyAppendMessage);
    }
    // Reserving up front and fixing the count lets a line be appended to itself: the references
    // into its own lists stay valid while it grows, and the loop ends after the original points.
    reserve(size() + other.size());
    const std::size_t count = other.size();
    std::size_t step = 0;
    // When this line ends where the other begins, the shared point is left out. Otherwise step 0
    // passes length 0, and append measures the gap between the two lines.
    if (!empty() && m_positions.back() == other.m_positions[order(0)]) {
        step = 1;
    }
    for (; step < count; ++step) {
        const std::size_t index = order(step);
        Distance length(0);
        if (step > 0) {
            // The segment between this point and the one before it in the order of appending.
            const std::size_t previous = order(step - 1);
            const std::size_t later = std::max(index, previous);
            const std::size_t earlier = std::min(index, previous);
            // Sorting the two indices keeps the difference from turning negative when the other
            // line is walked backwards.
            length = other.m_distances[later] - other.m_distances[earlier];
        }
        append(other.m_positions[index], length);
    }
}

void GeoLine::appendLine(const GeoLine& other) {
    appendFrom(other, [](std::size_t step) { return step; });
}

void GeoLine::appendLineReversed(const GeoLine& other) {
    // For an empty line this wraps to a huge number, but appendFrom throws before the order
    // function is called.
    const std::size_t last = other.size() - 1;
    appendFrom(other, [last](std::size_t step) { return last - step; });
}

void GeoLine::reverse() {
    if (empty()) {
        return;
    }
    const Distance total = m_distances.back();
    std::reverse(m_positions.begin(), m_positions.end());
    std::reverse(m_distances.begin(), m_distances.end());
    for (Distance& distance : m_distances) {
        // Distances are counted again from the new start: 0, 300, 1000 is first turned into 1000,
        // 300, 0 and then into 0, 700, 1000.
        distance = total - distance;
    }
}

const GeoPosition& GeoLine::getGeoPosition(std::size_t index) const {
    if (index >= m_positions.size()) {
        throwInvalidArgument(kInvalidIndexMessage);
    }
    return m_positions[index];
}

GeoLine::Distance GeoLine::getDistance(std::int64_t index) const {
    // An empty line answers 0 for any index, before the range check; otherwise -1 stands for the
    // total length.
    if (m_distances.empty()) {
        return Distance(0);
    }
    if (index < -1 || index >= static_cast<std::int64_t>(m_distances.size())) {
        throwInvalidArgument(kInvalidIndexMessage);
    }
    return index == -1 ? m_distances.back() : m_distances[static_cast<std::size_t>(index)];
}

std::size_t GeoLine::getIndexAtDistance(const Distance& distance) const {
    requireSegments();
    const std::size_t n = m_distances.size();
    const std::int32_t d = distance.getCount();
    // Distances at or past the end yield the last point, which has no segment after it, so callers
    // must handle that index separately.
    if (d >= m_distances[n - 1].getCount()) {
        return n - 1;
    }
    std::size_t lo = 0;
    std::size_t hi = n;
    // The point at lo is at or before d, and the one at hi, once set, lies after it; a negative d
    // ends at index 0. For 0, 300, 1000 and d = 300, mid 1 moves lo to 1, mid 2 moves hi to 2, and
    // the result is 1. Among equal distances the last index wins.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (d < m_distances[mid].getCount()) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return lo;
}

GeoPosition GeoLine::getGeoPositionAtDistance(const Distance& distance) const {
    const std::size_t i = getIndexAtDistance(distance);
    if (i >= size()) {
        throwInvalidArgument(kInvalidDistanceMessage);
    }
    if (i == size() - 1) {
        return m_positions[i];
    }
    const GeoPosition& a = m_positions[i];
    const GeoPosition& b = m_positions[i + 1];
    const double segment = static_cast<double>(m_distances[i + 1].getCount()) - m_distances[i].getCount();
    if (segment == 0.0) {
        // Points less than a centimetre apart: the segment has no length to divide by.
        return a;
    }
    const double x = (static_cast<double>(distance.getCount()) - m_distances[i].getCount()) / segment;
    // The wrapped difference takes the short way when the segment crosses the largest longitude.
    // The result is narrowed to 32 bits further down, so it wraps in the same way, while the
    // latitude is clamped.
    const auto lonDiff = static_cast<std::int32_t>(static_cast<std::uint32_t>(b.getLongitude()) -
                                                   static_cast<std::uint32_t>(a.getLongitude()));
    const double latDiff = static_cast<double>(b.getLatitude()) - a.getLatitude();
    GeoPosition result = a;
    result.setLongitude(static_cast<std::int32_t>(static_cast<std::uint64_t>(
        truncated(a.getLongitude() + lonDiff * x + 0.5))));
    const std::int64_t latitude = truncated(a.getLatitude() + latDiff * x + 0.5);
    result.setLatitude(static_cast<std::int32_t>(
        std::max<std::int64_t>(INT32_MIN, std::min<std::int64_t>(INT32_MAX, latitude))));
    return result;
}

GeoLine::Angle GeoLine::getHeadingAtDistance(const Distance& distance) const {
    // At the end of the line the lookup returns the last point, so the index is held at the start
    // of the last segment. Lines with fewer than two points are already refused by the lookup.
    const std::size_t s = std::min(getIndexAtDistance(distance), size() - 2);
    if (s + 1 >= size()) {
        throwInvalidArgument(kInvalidDistanceMessage);
    }
    return m_positions[s].getBearing(m_positions[s + 1]);
}

GeoBox GeoLine::getBoundingBox() const {
    requireSegments();
    // The first two points may lie in any order, so the box is normalised before it grows.
    GeoBox box(m_positions[0], m_positions[1], true);
    for (std::size_t i = 2; i < m_positions.size(); ++i) {
        box.extendByPosition(m_positions[i]);
    }
    return box;
}

bool GeoLine::intersects(const GeoBox& box) const {
    requireSegments();
    for (std::size_t i = 0; i + 1 < m_positions.size(); ++i) {
        if (box.intersectsSegment(m_positions[i], m_positions[i + 1])) {
            return true;
        }
    }
    return false;
}

GeoLine GeoLine::getSubline(const Distance& from, const Distance& to) const {
    // Empty and single-point lines fail here too: their total is 0, so no from below to fits.
    if (from.getCount() < 0 || to.getCount() > getDistance(-1).getCount() ||
        from.getCount() >= to.getCount()) {
        throwInvalidArgument(kSublineMessage);
    }
    GeoLine line;
    line.append(getGeoPositionAtDistance(from));
    const std::size_t a = getIndexAtDistance(from);
    const std::size_t b = getIndexAtDistance(to);
    // These are the original points after from, up to and including to. With distances 0, 300,
    // 1000 and a cut from 100 to 800, a is 0 and b is 1, so the result is the start, point 1 and
    // the end.
    for (std::size_t k = a + 1; k <= b; ++k) {
        Distance length(0);
        // The first segment begins at the interpolated start and not at point a, so its stored
        // length would be too long and append measures it instead.
        if (k > a + 1) {
            length = m_distances[k] - m_distances[k - 1];
        }
        line.append(m_positions[k], length);
    }
    // When to equals the full length, this is the last point again and append drops it.
    line.append(getGeoPositionAtDistance(to));
    return line;
}

std::vector<GeoLine> GeoLine::getPartsInBox(const GeoBox& box) const {
    requireSegments();
    const std::size_t n = m_positions.size();
    std::vector<GeoLine> parts;
    // The first two points are judged together, so a part also opens at point 0 when the line
    // enters the box at point 1.
    bool inside = box.contains(m_positions[0]) || box.contains(m_positions[1]);
    if (inside) {
        parts.emplace_back();
        parts.back().append(m_positions[0]);
    }
    // Each pass settles point i - 1 and then looks ahead to point i; running to n lets the last
    // point be added. For points outside, inside, outside, outside, the single part holds the
    // first three. Box membership is tested at points, not along segments.
    for (std::size_t i = 2; i <= n; ++i) {
        if (inside) {
            parts.back().append(m_positions[i - 1]);
            if (box.contains(m_positions[i - 1])) {
                continue;
            }
            inside = false;  // the part ends with the first point after the box
        }
        if (i == n) {
            break;
        }
        const bool entering = box.contains(m_positions[i]);
        if (entering) {
            // A new part starts with the last point before the box, also when the line left the
            // box for that one point only.
            parts.emplace_back();
            parts.back().append(m_positions[i - 1]);
        }
        inside = entering;
    }
    return parts;
}

GeoLine GeoLine::getReducedLine(std::size_t maxPoints) const {
    requireSegments();
    const std::size_t n = m_positions.size();
    const auto chord = [this](std::size_t s, std::size_t e) {
        return static_cast<std::uint32_t>(m_positions[s].getDistance(m_positions[e]).getCount());
    };
    // Both ends are chosen in advance, so a limit below 2 still selects two points.
    std::vector<std::size_t> selected{0, n - 1};
    std::priority_queue<ChordRange> ranges;
    ranges.push({0, n - 1, chord(0, n - 1)});
    while (selected.size() < maxPoints && !ranges.empty()) {
        const ChordRange top = ranges.top();
        const std::size_t m = (top.start + top.end) / 2;
        ranges.pop();
        // Neighbouring indices have no point between them, so the range is dropped without being
        // split.
        if (m == top.start) {
            continue;
        }
        selected.push_back(m);
        // The halves meet at m, which is inside neither, so no index is selected twice. Five
        // points and a limit of 3 select 0, 2 and 4.
        ranges.push({top.start, m, chord(top.start, m)});
        ranges.push({m, top.end, chord(m, top.end)});
    }
    // Points were selected by chord length, so their order along the line has to be restored
    // before appending. The new distances follow the chords between the kept points.
    std::sort(selected.begin(), selected.end());
    GeoLine line;
    line.reserve(selected.size());
    for (std::size_t index : selected) {
        line.append(m_positions[index]);
    }
    return line;
}

bool GeoLine::operator<(const GeoLine& other) const {
    if (size() != other.size()) {
        return size() < other.size();
    }
    // The sizes are equal here, so the second range needs no end. Positions alone decide, and
    // lines with equal positions compare as not less either way.
    const auto diff = std::mismatch(m_positions.begin(), m_positions.end(), other.m_positions.begin());
    return diff.first != m_positions.end() && *diff.first < *diff.second;
}

}}}}}  // namespace zel::nav::middleware::interface::types
