// Lane-group ranges and lanes: validity positions to distances along the geoline, the key, and
// the lanes between consecutive boundaries, plain and with equal map lanes merged.
#include "zel/pos/vp/vpsdlanegrouprange.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "zel/common/logging/Logger.h"
#include "zel/pos/vp/vppldatabase_nds.h"
#include "zel/pos/vp/vpplsegment.h"

namespace mwi = zel::nav::middleware::interface::types;
using zel::common::logging::LogLevel;
using zel::common::units::Distance;
using mwi::lane::attributePointOffset;
using mwi::lane::attributePointShapeIndex;

namespace {

// Converts validity positions on a geoline to positions and distances and builds the lanes of a
// group. The two range builders work out an SdLaneRange, add the length of earlier geolines, set
// the key and call fillLaneGroup. That stores the range and lets buildLanes create lanes between
// neighbouring boundaries. Range and key must be in the record before buildLanes runs, because
// boundary geometry is derived from the range and each lane's source from the key.
const char* const kLaneDividingLoggerName = "sdk.pos.SDLaneDividing";
const char* const kOpFind = "findAttributePoint";
const char* const kTxtOutOfBounds = " : database error: validity is out of bounds.\n";
const char* const kTxtInvalidPoint = " : database error: found invalid attributePoint.\n";
const char* const kTxtAttributeOutOfRange = "out of range";
const char* const kTxtInvalidShapePoint = "Invalid shape point";
const char* const kTxtRangeType = "LaneRangeType:: not implemented";
const char* const kTxtSourceType = "Lane Source Type: not implemented";

// The index is cut to 16 bits: 5 points give 4, and 0 points wrap to 65535.
uint32_t lastShapePoint(uint32_t n)
{
    return static_cast<uint16_t>(n - 1);
}

// A float of at most the range of 32-bit integers, truncated.
int32_t truncated(float value)
{
    // Converting an out-of-range float to an integer is undefined, so the limits are tested first.
    // The negated comparison also catches NaN, which becomes 0. 2147483520 is the largest float
    // below 2^31.
    if (!(value > -2147483520.0f)) {
        return value != value ? 0 : INT32_MIN;
    }
    return value < 2147483520.0f ? static_cast<int32_t>(value) : INT32_MAX;
}

// A relative bound of the map as a fraction of 0 to 1.
float fraction(float value)
{
    // NaN fails the comparison and becomes 0; -0.2 becomes 0 and 1.3 becomes 1.
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

// Linear in latitude and longitude separately: from latitude 100 to 200, t 0.25 gives 125.
mwi::GeoPosition between(const mwi::GeoPosition& a, const mwi::GeoPosition& b, float t)
{
    const float latitude = static_cast<float>(b.getLatitude()) * t + (1.0f - t) * static_cast<float>(a.getLatitude());
    const float longitude =
        static_cast<float>(b.getLongitude()) * t + static_cast<float>(a.getLongitude()) * (1.0f - t);
    return mwi::GeoPosition(truncated(latitude), truncated(longitude));
}

// The caller passes the boundary with the higher index as first and the lower one as second.
// setNumLanes receives the map's laneKind, where a filler lane has 0.
SdLaneGroup makeLane(const mwi::lane::LaneInfo& lane, const std::vector<SdLaneElement>& first,
                     const std::vector<SdLaneElement>& second, uint64_t source)
{
    SdLaneGroup result;
    result.init();
    result.setNumLanes(static_cast<uint32_t>(lane.laneKind));
    result.setRangeType(lane.getTypeRecord());
    result.setId(lane.laneNumber);
    result.addConnectedId(lane.oppositeLaneNumber);
    result.setFirstElements(first);
    result.setSecondElements(second);
    result.setValue(SdLaneGroup::kBuiltValue);
    result.setSource(source);
    return result;
}

// The relative part [f0, f1] of a group of length lg, positions from s towards e.
SdLaneRange relativeRange(const mwi::lane::BoundaryElementInfo& entry, const SdLaneRange& group)
{
    const float lg = static_cast<float>(group.length.getCount());
    const float f0 = fraction(entry.rangeStart);
    const float f1 = fraction(entry.rangeEnd);
    // For a group of length 1000, bounds of 0.25 and 0.75 give start 250, end 750 and length 500,
    // all counted from the start of the group.
    const int32_t start = f0 > 0.0f ? truncated(f0 * lg) : 0;
    const int32_t end = truncated(f1 * lg);
    SdLaneRange range;
    range.startDistance = Distance(start);
    range.endDistance = Distance(end);
    range.length = Distance(end - start);
    // The fractions are computed again from the truncated distances, so that positions agree with
    // them: length 10 and bound 0.25 give distance 2 and thus 0.2. A group of length 0 uses 0
    // instead of dividing by zero.
    const float toStart = lg > 0.0f ? static_cast<float>(start) / lg : 0.0f;
    const float toEnd = lg > 0.0f ? static_cast<float>(end) / lg : 0.0f;
    // Interpolates straight between the group's two end positions; shape points in between play no
    // part.
    range.startPosition = between(group.startPosition, group.endPosition, toStart);
    range.endPosition = between(group.startPosition, group.endPosition, toEnd);
    range.firstIndex = mwi::lane::kLaneRangeFraction;
    return range;
}

void keyOf(const PLSeg& segment, const VPLaneInfo& element, SegmentLaneGroup& record)
{
    uint32_t tileId = 0;
    uint64_t simpleId = 0;
    (void)getTileAndSimpleRoadFeatureIdFromGlobalRoadFeatureId(&tileId, &simpleId, element.getGlobalRoadFeatureId());
    // The list's present size is the index the group will have once pushed, so the key must be
    // made before the push and every earlier group must already be in the list. The simple id is
    // split: 0x051234 gives 0x1234 and 0x05.
    record.key = makeLaneGroupKey(tileId, static_cast<uint16_t>(simpleId), static_cast<uint8_t>(simpleId >> 16),
                                  static_cast<uint16_t>(segment.laneGroupList.size()), element.direction, 0);
}

// Shifts both distances by the same amount, so the length stays valid. Positions need no change.
void addOffset(SdLaneRange& range, const VPGeoLines& geolines, size_t geolineIndex)
{
    const Distance offset = vpGeolineOffset(geolines, geolineIndex);
    if (offset.getCount() > 0) {
        range.startDistance = range.startDistance + offset;
        range.endDistance = range.endDistance + offset;
    }
}

}  // namespace

const zel::common::logging::Logger& vpSDLaneDividingLogger()
{
    // Created on first use and shared by the lane-group sources that log through this function.
    static const zel::common::logging::Logger instance(kLaneDividingLoggerName);
    return instance;
}

// Resolves p in a count that interleaves shape points with the attribute points lying after them.
// With 4 shape points and one attribute point at shape index 1, p 0 to 4 mean shape 0, shape 1,
// the attribute point, shape 2 and shape 3; 5 is out of bounds and gives 3. The attribute points
// must ascend by shape index, as one that is passed over blocks those behind it.
uint32_t findAttributePoint(uint32_t p, uint32_t n, const std::vector<uint32_t>& attributePoints)
{
    if (n == 0) {
        ZEL_LOG(vpSDLaneDividingLogger(), LogLevel::Warn, kOpFind << kTxtOutOfBounds);
        return lastShapePoint(n);
    }
    if (p == 0) {
        return 0;
    }
    uint32_t s = 0;
    size_t i = 0;
    uint32_t r = p;
    for (;;) {
        // r is the number of steps left after this one; each step consumes either one attribute
        // point or one shape point.
        --r;
        if (i < attributePoints.size() && attributePointShapeIndex(attributePoints[i]) == s) {
            if (r == 0) {
                break;
            }
            ++i;
            continue;
        }
        ++s;
        if (s == n) {
            ZEL_LOG(vpSDLaneDividingLogger(), LogLevel::Warn, kOpFind << kTxtOutOfBounds);
            return lastShapePoint(n);
        }
        if (r == 0) {
            return s;
        }
    }
    const uint32_t point = attributePoints[i];
    // After the last shape point there is no next point to interpolate towards, so the offset is
    // dropped and only the index is returned.
    if (attributePointShapeIndex(point) == lastShapePoint(n)) {
        ZEL_LOG(vpSDLaneDividingLogger(), LogLevel::Warn, kOpFind << kTxtInvalidPoint);
        return attributePointShapeIndex(point);
    }
    return point;
}

mwi::GeoPosition interpolateAttributePoint(const mwi::GeoLine& line, uint32_t attributePoint)
{
    const size_t s = attributePointShapeIndex(attributePoint);
    if (s + 1 < line.size()) {
        const mwi::GeoPosition& a = line.getGeoPosition(s);
        const mwi::GeoPosition& b = line.getGeoPosition(s + 1);
        // The offset is counted along the larger of the two coordinate differences: with
        // differences of 100 and 400, offset 100 gives t 0.25. 64-bit arithmetic keeps the
        // subtraction from overflowing.
        const int64_t m = std::max(std::llabs(int64_t{b.getLatitude()} - a.getLatitude()),
                                   std::llabs(int64_t{b.getLongitude()} - a.getLongitude()));
        // The cap keeps the result on this stretch. If both points coincide, m is 0 and a non-zero
        // offset divides to infinity, which the cap turns into 1.
        const float t = std::min(static_cast<float>(attributePointOffset(attributePoint)) / static_cast<float>(m), 1.0f);
        return between(a, b, t);
    }
    ZEL_LOG(vpSDLaneDividingLogger(), LogLevel::Warn, kTxtAttributeOutOfRange);
    return line.getGeoPosition(s);
}

// An offset of 0 means a plain shape point. Whatever the direction, the returned distance is
// measured on the line as passed in, so callers have to turn it round themselves for the backward
// case.
Distance locateAttributePoint(uint32_t attributePoint, const mwi::GeoLine& line, bool forward,
                              mwi::GeoPosition& position)
{
    if (attributePointOffset(attributePoint) != 0) {
        if (forward) {
            position = interpolateAttributePoint(line, attributePoint);
        } else {
            // Backward indices count from the other end of the line, so the interpolation runs on
            // a reversed copy.
            mwi::GeoLine reversed(line);
            reversed.reverse();
            position = interpolateAttributePoint(reversed, attributePoint);
        }
        return line.getDistanceOnLine(position);
    }
    const size_t s = attributePointShapeIndex(attributePoint);
    size_t index = s;
    if (!forward) {
        // Checked before the subtraction below, which would wrap around for unsigned values.
        if (s >= line.size()) {
            throw std::runtime_error(kTxtInvalidShapePoint);
        }
        // In a line of 5 points, backward index 1 is point 3.
        index = line.size() - 1 - s;
    }
    position = line.getGeoPosition(index);
    return line.getDistance(static_cast<int64_t>(index));
}

SdLaneRange computeLaneGroupRange(const VPLaneInfo& element, bool forward, uint32_t a, uint32_t b,
                                  const PLSeg& segment, const mwi::GeoLine& line)
{
    const uint32_t n = static_cast<uint32_t>(line.size());
    const Distance total = line.getDistance(-1);
    SdLaneRange range;
    const uint32_t pa = findAttributePoint(a, n, element.values);
    const Distance dA = locateAttributePoint(pa, line, forward, range.startPosition);
    const uint32_t pb = findAttributePoint(b, n, element.values);
    Distance dB = locateAttributePoint(pb, line, forward, range.endPosition);
    if (forward) {
        // A validity that reaches the point count ends at the segment's stored length rather than
        // at a distance measured on the line.
        if (b == n) {
            dB = Distance(segment.length);
        }
        range.startDistance = dA;
        range.endDistance = dB;
        range.firstIndex = static_cast<uint16_t>(a);
        range.secondIndex = static_cast<uint16_t>(b);
    } else {
        range.endDistance = a == n && attributePointOffset(pb) == 0 ? Distance(segment.length) : total - dA;
        // Backward distances are turned to run from the other end: with total 1000, dA 200 and dB
        // 900 the range is 100 to 800. The indices swap too, while startPosition still belongs to
        // a and endPosition to b.
        range.startDistance = total - dB;
        range.firstIndex = static_cast<uint16_t>(b);
        range.secondIndex = static_cast<uint16_t>(a);
    }
    range.length = Distance(std::abs(range.endDistance.getCount() - range.startDistance.getCount()));
    range.direction = static_cast<uint32_t>(element.direction);
    return range;
}

// Sum of the lengths of the geolines before the index: for 300, 200 and 400, index 2 gives 500.
// Index 0 and an index beyond the list give 0.
Distance vpGeolineOffset(const VPGeoLines& geolines, size_t geolineIndex)
{
    Distance offset;
    if (geolineIndex >= 1 && geolineIndex + 1 <= geolines.size()) {
        for (size_t i = 0; i < geolineIndex; ++i) {
            offset = offset + geolines.at(i).getDistance(-1);
        }
    }
    return offset;
}

// The direction used here is that of the segment, not of the element; the element's direction is
// only stored in the range and the key.
bool buildOwnLaneGroupRange(PLSeg& segment, const VPLaneInfo& element, const VPLaneGroupInfo& group,
                            const VPValidity& validity, const mwi::GeoLine& line, SegmentLaneGroup& record,
                            const VPGeoLines& geolines, size_t geolineIndex)
{
    const bool forward = segment.node1IsLinkStart != 0;
    const uint32_t n = static_cast<uint32_t>(line.size());
    // An unset validity covers the whole line, from point 0 to the last one.
    uint32_t a = vpIsUnsetValidity(validity) ? 0 : validity.from;
    uint32_t b = vpIsUnsetValidity(validity) ? lastShapePoint(n) : validity.to;
    if (!forward) {
        // computeLaneGroupRange expects a and b swapped for a backward segment and puts distances
        // and indices back in ascending sense.
        std::swap(a, b);
    }
    SdLaneRange range = computeLaneGroupRange(element, forward, a, b, segment, line);
    addOffset(range, geolines, geolineIndex);
    keyOf(segment, element, record);
    (void)fillLaneGroup(segment, range, group, record);
    return true;
}

// Takes the validity as plain shape indices, without the attribute points that
// buildOwnLaneGroupRange resolves.
bool buildReferencedLaneGroupRange(PLSeg& segment, const VPLaneGroupInfo& group, const mwi::GeoLine& line,
                                   const VPValidity& validity, SegmentLaneGroup& record, const VPLaneInfo& element,
                                   const VPGeoLines& geolines, size_t geolineIndex)
{
    const uint32_t n = static_cast<uint32_t>(line.size());
    const bool unset = vpIsUnsetValidity(validity);
    const uint32_t a = unset ? 0 : validity.from;
    const uint32_t b = unset ? lastShapePoint(n) : validity.to;
    // Turning the line itself lets indices and distances run in one sense, so no swap or
    // subtraction from the total is needed.
    mwi::GeoLine oriented(line);
    if (segment.node1IsLinkStart == 0) {
        oriented.reverse();
    }
    SdLaneRange range;
    range.startPosition = oriented.getGeoPosition(a);
    range.endPosition = oriented.getGeoPosition(b);
    range.startDistance = oriented.getDistance(a);
    range.endDistance = oriented.getDistance(b);
    range.length = range.endDistance - range.startDistance;
    range.firstIndex = static_cast<uint16_t>(a);
    range.secondIndex = static_cast<uint16_t>(b);
    range.direction = static_cast<uint32_t>(element.direction);
    if (unset || b == n) {
        range.endDistance = Distance(segment.length);
        range.length = Distance(segment.length);
    }
    addOffset(range, geolines, geolineIndex);
    keyOf(segment, element, record);
    (void)fillLaneGroup(segment, range, group, record);
    return true;
}

bool fillLaneGroup(const PLSeg& segment, const SdLaneRange& range, const VPLaneGroupInfo& group,
                   SegmentLaneGroup& record)
{
    record.laneGroupId = group.laneGroupNumber;
    record.linkStartFlag = segment.node1IsLinkStart;
    record.range = range;
    record.relatedFeatures = group.otherLinkRanges;
    // Must come last, as buildLanes reads the range stored above.
    return buildLanes(group, record);
}

// Gives one list per usable boundary group, in map order, because buildLanes finds a lane's two
// sides by position. Distances in the elements count from the start of the lane group, not of the
// link.
std::vector<std::vector<SdLaneElement>> collectBoundaryElements(const VPLaneGroupInfo& group,
                                                                const SegmentLaneGroup& record)
{
    std::vector<std::vector<SdLaneElement>> result;
    for (const mwi::lane::BoundaryGroupInfo& boundaryGroup : group.boundaryGroups) {
        // Groups of this kind are left out silently and take no place in the result; unknown kinds
        // are left out with a trace.
        if (boundaryGroup.kind == mwi::lane::BoundaryGroupInfo::kSourceOther) {
            continue;
        }
        if (boundaryGroup.kind != mwi::lane::BoundaryGroupInfo::kSourceElements) {
            ZEL_LOG(vpSDLaneDividingLogger(), LogLevel::Trace, kTxtSourceType);
            continue;
        }
        std::vector<SdLaneElement> elements;
        for (const mwi::lane::BoundaryInfo& boundary : boundaryGroup.boundaries) {
            for (const mwi::lane::BoundaryElementInfo& entry : boundary.elements) {
                if (entry.rangeKind == mwi::lane::kLaneRangeWhole) {
                    SdLaneRange whole;
                    whole.startPosition = record.range.startPosition;
                    whole.endPosition = record.range.endPosition;
                    whole.endDistance = record.range.length;
                    whole.length = record.range.length;
                    whole.firstIndex = mwi::lane::kLaneRangeWhole;
                    elements.push_back(makeSdLaneElement(entry, whole));
                } else if (entry.rangeKind == mwi::lane::kLaneRangeFraction) {
                    elements.push_back(makeSdLaneElement(entry, relativeRange(entry, record.range)));
                } else if (entry.rangeKind != mwi::lane::kLaneRangeNone) {
                    ZEL_LOG(vpSDLaneDividingLogger(), LogLevel::Trace, kTxtRangeType);
                }
            }
        }
        // Pushed even when empty, so that the boundary keeps its place between its neighbours.
        result.push_back(std::move(elements));
    }
    return result;
}

bool buildLanes(const VPLaneGroupInfo& group, SegmentLaneGroup& record)
{
    const std::vector<std::vector<SdLaneElement>> boundaries = collectBoundaryElements(group, record);
    // A lane needs a boundary on each side; with fewer than two the group stays without lanes.
    if (boundaries.size() < 2) {
        return false;
    }
    uint8_t k = 0;
    for (const mwi::lane::LaneInfo& lane : group.lanes) {
        // N boundaries enclose N - 1 lanes, so with 3 boundaries a third map lane is dropped. The
        // size check above keeps the subtraction from wrapping.
        if (size_t{k} + 1 <= boundaries.size() - 1) {
            record.lanes.push_back(
                makeLane(lane, boundaries[k + 1u], boundaries[k], addLaneGroupIndex(record.key, k)));
            ++k;
        }
    }
    // The second pass joins neighbouring lanes with the same lane number. Four boundaries and lane
    // numbers 1, 1, 2 give three plain lanes but two merged ones, from boundary 0 to 2 and from 2
    // to 3.
    constexpr int16_t kNoPrevious = -1;
    uint8_t j = 0;
    uint8_t m = 0;
    int16_t previous = kNoPrevious;
    for (const mwi::lane::LaneInfo& lane : group.lanes) {
        if (size_t{j} + 1 >= boundaries.size()) {
            break;
        }
        const int16_t id = static_cast<int16_t>(lane.laneNumber);
        if (previous == kNoPrevious || id != previous) {
            record.mergedLanes.push_back(
                makeLane(lane, boundaries[j + 1u], boundaries[j], addLaneGroupIndex(record.key, m)));
            ++m;
        } else {
            // back() exists here, since previous is only set after a lane was pushed. Replacing
            // the first elements moves the outer side to the next boundary, while the second side
            // stays where the merged lane began.
            SdLaneGroup& last = record.mergedLanes.back();
            last.addConnectedId(lane.oppositeLaneNumber);
            last.setFirstElements(boundaries[j + 1u]);
        }
        // j follows the boundaries and advances for joined lanes too; m advances only with a new
        // merged lane and numbers its source.
        ++j;
        previous = id;
    }
    return !record.lanes.empty();
}
