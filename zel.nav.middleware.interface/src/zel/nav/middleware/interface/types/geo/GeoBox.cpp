// Rectangle construction, tests, growth and distances.
#include "zel/nav/middleware/interface/types/geo/GeoBox.h"

#include "zel/nav/middleware/interface/types/geo/GeoLine.h"
#include "zel/nav/middleware/interface/types/geo/PackedTileId.h"

#include <algorithm>
#include <ostream>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {

namespace {

// Builds, tests, grows and measures rectangles held as two corner positions in signed 32-bit
// units. Corners derived from a size or a tile come from latitude sums that saturate and longitude
// sums that wrap, and constructors that may receive swapped corners finish with normalise. The
// tests compare coordinates as plain signed numbers, so they rely on south not exceeding north and
// west not exceeding east. Growing takes a minimum or maximum per side and can start from the
// invalid box, while point distances are left to GeoPosition.
constexpr double kHalfDiagonal = 0.7071067811865476;
constexpr std::int32_t kNorthEastHeading = 45000;
constexpr std::int32_t kSouthWestHeading = 225000;
constexpr char kSouthWestLabel[] = "SW: ";
constexpr char kNorthEastLabel[] = ", NE: ";

/// A latitude sum, saturated to 32 bits (the position clamps it further).
std::int32_t latitudeSum(std::int32_t latitude, std::int64_t offset) {
    // The sum is formed in 64 bits, so it cannot overflow before the clamp: 2147483647 + 10 gives
    // 2147483657 and is cut back to 2147483647.
    return static_cast<std::int32_t>(
        std::max<std::int64_t>(INT32_MIN, std::min<std::int64_t>(INT32_MAX, latitude + offset)));
}

/// A longitude sum, wrapping in 32 bits.
std::int32_t longitudeSum(std::int32_t longitude, std::int64_t offset) {
    // Unsigned addition wraps by definition where a signed sum would overflow: 2147483640 + 10
    // becomes -2147483646, so a step past the largest value goes on from the smallest.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(longitude) +
                                     static_cast<std::uint32_t>(offset));
}

GeoPosition offsetPosition(const GeoPosition& position, std::int64_t latitudeOffset,
                           std::int64_t longitudeOffset) {
    return GeoPosition(latitudeSum(position.getLatitude(), latitudeOffset),
                       longitudeSum(position.getLongitude(), longitudeOffset));
}

/// Cross value of corner c against the line from p along (dx, dy).
double cross(double dx, double dy, const GeoPosition& p, const GeoPosition& c) {
    // Longitude acts as x and latitude as y, and a positive result means left of the direction of
    // travel. With p at 0/0 and (dx, dy) = (10, 0), a corner 5 units north gives 10 * 5 - 0 = 50.
    // The differences are taken as doubles because they may not fit in 32 bits.
    return dx * (static_cast<double>(c.getLatitude()) - p.getLatitude()) -
           (static_cast<double>(c.getLongitude()) - p.getLongitude()) * dy;
}

}  // namespace

// Copies the shared box; getInvalid builds that one with the corner constructor, so the two do not
// call each other in a circle.
GeoBox::GeoBox() : GeoBox(getInvalid()) {}

GeoBox::GeoBox(std::int32_t latitude1, std::int32_t longitude1, std::int32_t latitude2,
               std::int32_t longitude2)
    : m_southWest(latitude1, longitude1), m_northEast(latitude2, longitude2) {
    normalise();
}

GeoBox::GeoBox(const GeoPosition& southWest, const GeoPosition& northEast, bool normalise)
    : m_southWest(southWest), m_northEast(northEast) {
    // Reversed corners survive when the flag is off, which getInvalid depends on.
    if (normalise) {
        this->normalise();
    }
}

// Height is the latitude offset and width the longitude offset, hence their swapped order in the
// call. A negative size puts the second corner south or west of the given one, and normalise then
// sorts the values.
GeoBox::GeoBox(const GeoPosition& southWest, std::int32_t width, std::int32_t height)
    : m_southWest(southWest), m_northEast(offsetPosition(southWest, height, width)) {
    normalise();
}

// The half size is widened before the minus because the negated INT32_MIN does not fit in 32 bits.
// A negative half size swaps the corners, which normalise undoes.
GeoBox::GeoBox(const GeoPosition& center, std::int32_t halfSize)
    : m_southWest(offsetPosition(center, -std::int64_t{halfSize}, -std::int64_t{halfSize})),
      m_northEast(offsetPosition(center, halfSize, halfSize)) {
    normalise();
}

GeoBox::GeoBox(const GeoPosition& center, const Distance& size)
    : m_southWest(center), m_northEast(center) {
    // The factor is half the diagonal of a unit square. A size of 1000 gives d = 707, and 707
    // along a 45 degree heading is about 500 north and 500 east, half the side each way. The cast
    // drops the fraction.
    const Distance d(static_cast<std::int32_t>(size.getCount() * kHalfDiagonal));
    // Both corners start at the centre, so one position to the north-east and one to the
    // south-west push them outward.
    extendByPosition(center.getPositionAt(d, GeoPosition::Angle(kNorthEastHeading)));
    extendByPosition(center.getPositionAt(d, GeoPosition::Angle(kSouthWestHeading)));
}

GeoBox::GeoBox(const PackedTileId& tile) {
    std::uint8_t level = 0;
    // This call also fills in level, so it has to come before the span is computed.
    m_southWest = tile.getSouthWestCorner(level);
    // A tile measures 2^(31 - level) units per side, and subtracting 1 gives the last position
    // that still belongs to it: level 13 gives 262144 - 1 = 262143. The 64-bit shift is needed for
    // level 0, where 2^31 exceeds a signed 32-bit value. The level must not be above 31.
    const std::int64_t span = (std::int64_t{1} << (31 - level)) - 1;
    m_northEast = m_southWest;
    m_northEast.setLatitude(latitudeSum(m_southWest.getLatitude(), span));
    m_northEast.setLongitude(longitudeSum(m_southWest.getLongitude(), span));
}

const GeoBox& GeoBox::getInvalid() {
    // Normalising here would sort the extremes into a box covering the whole range, so it is
    // switched off. The static is initialised once, on the first call, even when threads arrive
    // together.
    static const GeoBox invalid(GeoPosition(GeoPosition::kMaxLatitude, GeoPosition::kMaxLongitude),
                                GeoPosition(GeoPosition::kMinLatitude, GeoPosition::kMinLongitude),
                                false);
    return invalid;
}

void GeoBox::normalise() {
    // The four results are computed before either corner is written, since an early write would
    // destroy a value that the matching minimum or maximum still needs.
    const std::int32_t south = std::min(m_southWest.getLatitude(), m_northEast.getLatitude());
    const std::int32_t north = std::max(m_southWest.getLatitude(), m_northEast.getLatitude());
    const std::int32_t west = std::min(m_southWest.getLongitude(), m_northEast.getLongitude());
    const std::int32_t east = std::max(m_southWest.getLongitude(), m_northEast.getLongitude());
    m_southWest.setLatitude(south).setLongitude(west);
    m_northEast.setLatitude(north).setLongitude(east);
}

GeoPosition GeoBox::getSouthEast() const {
    return GeoPosition(m_southWest.getLatitude(), m_northEast.getLongitude());
}

GeoPosition GeoBox::getNorthWest() const {
    return GeoPosition(m_northEast.getLatitude(), m_southWest.getLongitude());
}

std::uint32_t GeoBox::getWidth() const {
    // The casts come before the subtraction because a signed difference could overflow: from
    // -2147483648 to 2147483647 the width is 4294967295.
    return static_cast<std::uint32_t>(m_northEast.getLongitude()) -
           static_cast<std::uint32_t>(m_southWest.getLongitude());
}

std::uint32_t GeoBox::getHeight() const {
    return static_cast<std::uint32_t>(m_northEast.getLatitude()) -
           static_cast<std::uint32_t>(m_southWest.getLatitude());
}

std::uint64_t GeoBox::getArea() const {
    // One factor is widened first, otherwise the product would be cut to 32 bits.
    return static_cast<std::uint64_t>(getWidth()) * getHeight();
}

GeoPosition GeoBox::getCenter() const {
    // Half the size is added to the south-west corner because the sum of two coordinates could
    // overflow. Odd sizes round toward the south-west: a width of 5 moves 2 units east.
    return offsetPosition(m_southWest, getHeight() >> 1, getWidth() >> 1);
}

void GeoBox::setSize(std::int32_t width, std::int32_t height) {
    m_northEast.setLatitude(latitudeSum(m_southWest.getLatitude(), height));
    m_northEast.setLongitude(longitudeSum(m_southWest.getLongitude(), width));
}

bool GeoBox::contains(const GeoPosition& p) const {
    return m_southWest.getLongitude() <= p.getLongitude() && p.getLongitude() <= m_northEast.getLongitude() &&
           m_southWest.getLatitude() <= p.getLatitude() && p.getLatitude() <= m_northEast.getLatitude();
}

bool GeoBox::intersects(const GeoBox& other) const {
    return m_southWest.getLongitude() < other.m_northEast.getLongitude() &&
           other.m_southWest.getLongitude() < m_northEast.getLongitude() &&
           m_southWest.getLatitude() < other.m_northEast.getLatitude() &&
           other.m_southWest.getLatitude() < m_northEast.getLatitude();
}

bool GeoBox::intersectsSegment(const GeoPosition& p, const GeoPosition& q) const {
    // An end in the box or on its border settles the question. From here on both ends lie outside,
    // so a hit needs the segment to cross the border.
    if (contains(p) || contains(q)) {
        return true;
    }
    const std::int32_t west = m_southWest.getLongitude();
    const std::int32_t south = m_southWest.getLatitude();
    const std::int32_t north = m_northEast.getLatitude();
    const std::int32_t east = m_northEast.getLongitude();
    // Both ends beyond the same side rule a hit out. The corner test below treats the segment as
    // an endless line, so without this check it would also report boxes that lie past the ends.
    if ((p.getLongitude() < west && q.getLongitude() < west) ||
        (p.getLatitude() < south && q.getLatitude() < south) ||
        (p.getLatitude() > north && q.getLatitude() > north) ||
        (p.getLongitude() > east && q.getLongitude() > east)) {
        return false;
    }
    const double dx = static_cast<std::int32_t>(static_cast<std::uint32_t>(q.getLongitude()) -
                                                static_cast<std::uint32_t>(p.getLongitude()));
    const double dy = static_cast<std::int32_t>(static_cast<std::uint32_t>(q.getLatitude()) -
                                                static_cast<std::uint32_t>(p.getLatitude()));
    // The south-west corner sets the reference side; another corner that is not strictly on that
    // side means the line runs between them. For a box from 0 to 10 on both axes and a segment at
    // latitude 5 from longitude -5 to 15, south-west gives 20 * -5 = -100 and north-west 20 * 5 =
    // 100, which is a hit.
    const double side = cross(dx, dy, p, m_southWest) > 0 ? 1.0 : -1.0;
    const GeoPosition corners[] = {getNorthWest(), m_northEast, getSouthEast()};
    for (const GeoPosition& corner : corners) {
        if (!(cross(dx, dy, p, corner) * side > 0)) {
            return true;
        }
    }
    return false;
}

void GeoBox::extendByPosition(const GeoPosition& p) {
    // On the invalid box the first position replaces both corners, giving a box of zero size
    // around it.
    m_southWest.setLongitude(std::min(m_southWest.getLongitude(), p.getLongitude()));
    m_southWest.setLatitude(std::min(m_southWest.getLatitude(), p.getLatitude()));
    m_northEast.setLongitude(std::max(m_northEast.getLongitude(), p.getLongitude()));
    m_northEast.setLatitude(std::max(m_northEast.getLatitude(), p.getLatitude()));
}

void GeoBox::extend(const GeoBox& other) {
    if (other == getInvalid()) {
        return;
    }
    m_southWest.setLongitude(std::min(m_southWest.getLongitude(), other.m_southWest.getLongitude()));
    m_southWest.setLatitude(std::min(m_southWest.getLatitude(), other.m_southWest.getLatitude()));
    m_northEast.setLongitude(std::max(m_northEast.getLongitude(), other.m_northEast.getLongitude()));
    m_northEast.setLatitude(std::max(m_northEast.getLatitude(), other.m_northEast.getLatitude()));
}

GeoBox::Distance GeoBox::getDistanceTo(const GeoPosition& p) const {
    if (contains(p)) {
        return Distance(0);
    }
    // A position past a corner, say west and south of the box, is measured against the west edge,
    // whose nearest point is that corner. Testing longitude first therefore loses nothing.
    if (p.getLongitude() < m_southWest.getLongitude()) {
        return p.getDistanceToSegment(m_southWest, getNorthWest());
    }
    if (p.getLongitude() > m_northEast.getLongitude()) {
        return p.getDistanceToSegment(getSouthEast(), m_northEast);
    }
    if (p.getLatitude() < m_southWest.getLatitude()) {
        return p.getDistanceToSegment(getSouthEast(), m_southWest);
    }
    // The position is neither inside nor west, east or south, so the north edge is left.
    return p.getDistanceToSegment(getNorthWest(), m_northEast);
}

GeoBox::Distance GeoBox::getMaxDistanceTo(const GeoPosition& p) const {
    const GeoPosition corners[] = {m_southWest, getSouthEast(), m_northEast, getNorthWest()};
    Distance farthest(0);
    for (const GeoPosition& corner : corners) {
        farthest = std::max(farthest, p.getDistance(corner));
    }
    return farthest;
}

GeoLine GeoBox::toGeoLine() const {
    GeoLine line;
    const GeoPosition ring[] = {m_southWest, getSouthEast(), m_northEast, getNorthWest(), m_southWest};
    for (const GeoPosition& corner : ring) {
        // A length of 0 makes append measure the segment itself. It also skips a position equal to
        // the previous one, so a box lacking width or height yields three points and one lacking
        // both yields a single point.
        line.append(corner, Distance(0));
    }
    return line;
}

std::ostream& operator<<(std::ostream& out, const GeoBox& box) {
    return out << kSouthWestLabel << box.getSouthWest() << kNorthEastLabel << box.getNorthEast();
}

}}}}}  // namespace zel::nav::middleware::interface::types
