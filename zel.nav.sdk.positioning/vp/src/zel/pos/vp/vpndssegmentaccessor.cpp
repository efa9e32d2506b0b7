// NDSSegmentAccessor: the answers from the link copy and the values computed when it is built:
// speed class from the speed limits, lane count ranges and lane count, elevation type 3.
#include "zel/pos/vp/vpndssegmentaccessor.h"

#include <memory>

#include "zel/nav/middleware/interface/query/routing/RoutingQuery.h"
#include "zel/pos/vp/vpndsmap.h"

namespace mwi = zel::nav::middleware::interface::types;
using mwi::routing::extended::ElevationType;
using mwi::routing::extended::LinkIdAttributeList;

namespace {

// Attribute bits tested by number.
constexpr unsigned kBit2 = 2;
constexpr unsigned kBit3 = 3;
constexpr unsigned kBit4 = 4;
constexpr unsigned kBit9 = 9;
constexpr unsigned kBit15 = 15;
constexpr unsigned kBit17 = 17;
constexpr unsigned kBit21 = 21;
constexpr unsigned kBit27 = 27;
constexpr unsigned kConditionBit = 1;

// Link types.
constexpr int32_t kType1 = 1;
constexpr int32_t kType2 = 2;
constexpr int32_t kType6 = 6;
constexpr int32_t kType9 = 9;
constexpr int32_t kType10 = 10;
constexpr int32_t kType11 = 11;

// Match weights by road category bit.
constexpr int32_t kWeightCategory0 = 1024;
constexpr int32_t kWeightCategory1 = 256;
constexpr int32_t kWeightOther = 970;

// The road width grows by this amount per lane on top of the fixed margin: two lanes give 2 * 300
// + 700 = 1300.
constexpr int32_t kLaneWidth = 300;
constexpr int32_t kRoadMargin = 700;
constexpr int32_t kMaxCountedSpeed = 49999999;
constexpr uint8_t kSlowestClass = 14;
// Averages up to this value get the slowest class, and averages above the next constant get class
// 0; the classes between are computed in steps of ten km/h.
constexpr int32_t kSlowestClassSpeed = 832;
constexpr int32_t kFastestClassSpeed = 4721;
constexpr uint8_t kElevationType3 = 3;

// Lane direction byte bits and the lane count ranges' directions.
constexpr uint8_t kAlong = 1;
constexpr uint8_t kAgainst = 2;
constexpr int32_t kNode1ToNode2 = 0;
constexpr int32_t kNode2ToNode1 = 1;
constexpr int32_t kNoDirection = 2;

// Converts cm/s to km/h, rounded to the nearest whole number: 1389 gives (50004 + 500) / 1000 =
// 50. The 64-bit parameter keeps the multiplication from overflowing.
uint32_t kmhOf(int64_t speed)
{
    return static_cast<uint32_t>((speed * 36 + 500) / 1000);
}

// A conditional speed counts when its mask has bit 1 clear, no restriction set and its time
// ranges hold now.
bool conditionHolds(const mwi::routing::extended::AttributeCondition& condition,
                    const zel::common::units::DateTime& now)
{
    if (condition.hasMask && ((condition.mask.getValue() >> kConditionBit) & 1u) != 0) {
        return false;
    }
    if (condition.hasRestrictionSet) {
        return false;
    }
    // A condition without time ranges holds at any time.
    return !condition.hasTimeRanges || condition.timeRanges.isValid(now);
}

}  // namespace

// Sets only the link, its two nodes and their order. Speed class, lane values and the elevation
// flag are filled by `readAttributes`, or the lane values alone by `readLanes`. `node1IsLinkStart`
// must match the nodes passed, because the lane ranges are turned by it.
NDSSegmentAccessor::NDSSegmentAccessor(const BasicLink& link, const mwi::routing::GlobalIntersectionId& node1,
                                       const mwi::routing::GlobalIntersectionId& node2, bool node1IsLinkStart)
    : m_Link(link)
{
    m_Node1Id = node1;
    m_Node2Id = node2;
    m_Node1LinkStart = node1IsLinkStart ? 1 : 0;
    setUserFlag(1);
}

// The category is 0, 1 or 2, so at most one of the tested bits is set: category 1 weighs 1024,
// category 2 weighs 256 and category 0 weighs 970.
int32_t NDSSegmentAccessor::getMatchWeight() const
{
    const uint16_t category = getRoadCategory();
    if ((category & 1u) != 0) {
        return kWeightCategory0;
    }
    return (category & 2u) != 0 ? kWeightCategory1 : kWeightOther;
}

bool NDSSegmentAccessor::isLinkType2() const { return m_Link.linkTypeCode == kType2; }
bool NDSSegmentAccessor::isLinkType6Or11() const
{
    return m_Link.linkTypeCode == kType11 || m_Link.linkTypeCode == kType6;
}
bool NDSSegmentAccessor::hasAttribute15() const { return attribute(kBit15); }
bool NDSSegmentAccessor::isPassableFromNode2() const { return passableFrom(m_Node2Id); }
bool NDSSegmentAccessor::isPassableFromNode1() const { return passableFrom(m_Node1Id); }
bool NDSSegmentAccessor::isLinkType1() const { return m_Link.linkTypeCode == kType1; }

// The link type decides before the attribute does: types 9 and 10 have fixed categories, and bit
// 21 matters only for the other types.
uint16_t NDSSegmentAccessor::getRoadCategory() const
{
    if (m_Link.linkTypeCode == kType9) {
        return 2;
    }
    if (m_Link.linkTypeCode == kType10) {
        return 0;
    }
    return attribute(kBit21) ? 0 : 1;
}

mwi::routing::GlobalLinkId NDSSegmentAccessor::getSegmentId() const { return m_Link.linkId; }

int32_t NDSSegmentAccessor::getRoadWidth() const
{
    return static_cast<int32_t>(getNumLanes()) * kLaneWidth + kRoadMargin;
}

int32_t NDSSegmentAccessor::getLength() const { return m_Link.length.getCount(); }
bool NDSSegmentAccessor::hasAttribute9() const { return attribute(kBit9); }
bool NDSSegmentAccessor::hasAttribute9Or17() const { return attribute(kBit9) || attribute(kBit17); }
bool NDSSegmentAccessor::hasAttribute2() const { return attribute(kBit2); }
bool NDSSegmentAccessor::hasAttribute4() const { return attribute(kBit4); }
bool NDSSegmentAccessor::hasAttribute3() const { return attribute(kBit3); }
bool NDSSegmentAccessor::hasAttribute27() const { return attribute(kBit27); }
bool NDSSegmentAccessor::hasAttribute17() const { return attribute(kBit17); }

// The low three bits of the link class select a multiple of ten, and the bits above them are read
// by `getHighClassValue`. A link class of 43 is 5 * 8 + 3, so the low value is 30 and the high
// value 5. The mask keeps the index inside the table.
int32_t NDSSegmentAccessor::getLowClassValue() const
{
    static const int32_t kLowClassValues[8] = {0, 10, 20, 30, 40, 50, 60, 70};
    return kLowClassValues[m_Link.linkClass & 7u];
}

int32_t NDSSegmentAccessor::getHighClassValue() const
{
    const int32_t high = m_Link.linkClass >> 3;
    // Values above 7 are reported as 0, so the result stays within 0 to 7.
    return high >= 1 && high <= 7 ? high : 0;
}

// Bit 0 opens the link from its start and bit 1 from its end. The test uses the link's own ends,
// not the west-to-east order of node 1 and node 2, and a node that is not an end of the link gives
// false.
bool NDSSegmentAccessor::passableFrom(const mwi::routing::GlobalIntersectionId& node) const
{
    return (attribute(0) && node == m_Link.startIntersectionId) || (attribute(1) && node == m_Link.endIntersectionId);
}

// Fills the computed values in one pass over the routing query. `now` matters only for the speed
// limits, whose conditions may depend on the time. Missing lists are accepted: each step then
// falls back to its own default.
void NDSSegmentAccessor::readAttributes(zel::nav::middleware::interface::query::routing::RoutingQuery& routing,
                                        zel::nav::middleware::interface::tools::routing::ICodecTileCache* pCache,
                                        const zel::common::units::DateTime& now)
{
    const mwi::routing::GlobalLinkId id = m_Link.linkId;
    {
        // The inner scope releases the speed list before the lane and elevation data are read.
        const std::unique_ptr<SpeedList> pSpeeds = routing.getSpeedInformation(id, pCache);
        m_SpeedClass = speedClassOf(computeAverageSpeed(getLength(), pSpeeds.get(), now));
    }
    readLanes(routing, pCache);
    const std::unique_ptr<LinkIdAttributeList<ElevationType>> pElevation = routing.getElevationInformation(id, pCache);
    if (pElevation) {
        for (const auto& entry : pElevation->entries) {
            if (static_cast<uint8_t>(entry.value) == kElevationType3) {
                // One matching entry anywhere on the link is enough. The flag is only set here, so
                // without a match or without elevation data it keeps its earlier value.
                m_ElevationType3 = 1;
            }
        }
    }
}

void NDSSegmentAccessor::readLanes(zel::nav::middleware::interface::query::routing::RoutingQuery& routing,
                                   zel::nav::middleware::interface::tools::routing::ICodecTileCache* pCache)
{
    // One lane list feeds both steps, so the ranges and the lane count describe the same data;
    // both steps accept null.
    const std::unique_ptr<LaneList> pLanes = routing.getLaneInformation(m_Link.linkId, pCache);
    fillLaneCountRanges(pLanes.get());
    computeNumLanes(pLanes.get());
}

// Averages the speeds in km/h, weighted by range length, and returns cm/s. On a link of 30000, 833
// (30 km/h) over the first 10000 and 1667 (60 km/h) over the rest give (100 * 30 + 200 * 60) / 300
// = 50 km/h, returned as 1389.
int32_t NDSSegmentAccessor::computeAverageSpeed(int32_t linkLength, const SpeedList* pSpeeds,
                                                const zel::common::units::DateTime& now)
{
    if (pSpeeds == nullptr) {
        return VP_NDS_NO_SPEED;
    }
    int64_t covered = 0;
    int64_t sum = 0;
    for (const auto& entry : pSpeeds->entries) {
        const auto& condition = entry.value.getCondition();
        // A limit whose condition does not hold now is skipped before its length is added, so it
        // counts neither as speed nor as coverage. The same goes for a speed outside the accepted
        // range below.
        if (condition && !conditionHolds(*condition, now)) {
            continue;
        }
        const int32_t speed = entry.value.getSpeed().getCount();
        if (speed <= 0 || speed > kMaxCountedSpeed) {
            continue;
        }
        const int64_t span = int64_t{entry.range.to.getCount()} - entry.range.from.getCount();
        covered += span;
        sum += (span / 100) * kmhOf(speed);
    }
    // Ranges must cover more than two thirds of the link, so over 20000 of 30000, else the average
    // counts as unknown. The second test prevents a division by zero when less than 100 is
    // covered, which can pass the first test on a very short link.
    if (covered > (2 * int64_t{linkLength}) / 3 && covered / 100 > 0) {
        const uint64_t average = sum > 0 ? static_cast<uint64_t>(sum) / static_cast<uint64_t>(covered / 100) : 0;
        return static_cast<int32_t>((average * 1000 + 18) / 36);
    }
    return VP_NDS_NO_SPEED;
}

uint8_t NDSSegmentAccessor::speedClassOf(int32_t averageSpeed)
{
    if (averageSpeed <= kSlowestClassSpeed) {
        return kSlowestClass;
    }
    if (averageSpeed > kFastestClassSpeed) {
        return 0;
    }
    // 1389 is 50 km/h, which gives 14 - (50 - 30) / 10 = 12. The subtraction is unsigned and
    // relies on the first return: the smallest value to get here, 833, already rounds to 30. At
    // the top, 4721 rounds to 170 and gives class 0.
    return static_cast<uint8_t>(kSlowestClass - (kmhOf(averageSpeed) - 30) / 10);
}

void NDSSegmentAccessor::fillLaneCountRanges(const LaneList* pLanes)
{
    // Old ranges are dropped even when there is no lane list, so a null list leaves the result
    // empty.
    m_LaneCountRanges.clear();
    if (pLanes == nullptr) {
        return;
    }
    m_LaneCountRanges.reserve(pLanes->entries.size());
    const int64_t len = getLength();
    const bool reversed = m_Node1LinkStart == 0;
    for (const auto& entry : pLanes->entries) {
        const int64_t from = entry.range.from.getCount();
        const int64_t to = entry.range.to.getCount();
        LaneCountRange range;
        // The against bit takes precedence: a direction byte with both bits set is handled as
        // against. With neither bit set the entry is kept with no direction and its start and end
        // stay at their defaults.
        const bool against = (entry.direction & kAgainst) != 0;
        if (!against && (entry.direction & kAlong) == 0) {
            range.direction = kNoDirection;
        } else if (against != reversed) {
            range.direction = kNode2ToNode1;
            // The range is mirrored at the link's length: on a link of 1000, 200 to 500 becomes
            // 500 to 800.
            range.start = static_cast<int32_t>(len - to);
            range.end = static_cast<int32_t>(len - from);
        } else {
            range.direction = kNode1ToNode2;
            range.start = static_cast<int32_t>(from);
            range.end = static_cast<int32_t>(to);
        }
        // Lane data may reach past the link's length; on a link of 1000 a range ending at 1010
        // would otherwise start at -10.
        if (range.start < 0) {
            range.start = 0;
        }
        // The code packs three counts, two bits, two bits and four bits from the top: 82 gives a
        // first count of 1, a third count of 1 and a second count of 2.
        range.firstCount = static_cast<uint8_t>(entry.value.code >> 6);
        range.secondCount = static_cast<uint8_t>(entry.value.code & 0xF);
        range.thirdCount = static_cast<uint8_t>((entry.value.code >> 4) & 3);
        m_LaneCountRanges.push_back(range);
    }
}

// Averages the lane counts by length for each direction and adds the two. With two lanes along and
// one against, each in its own entry over all of a 30000 link, the sums are 600 and 300 and the
// divisor is 300, which gives 3 lanes.
void NDSSegmentAccessor::computeNumLanes(const LaneList* pLanes)
{
    int64_t forwardLength = 0;
    int64_t forwardSum = 0;
    int64_t backwardLength = 0;
    int64_t backwardSum = 0;
    bool anyLanes = false;
    if (pLanes != nullptr) {
        for (const auto& entry : pLanes->entries) {
            const int count = vpnds::laneCountOf(entry.value.code);
            // An entry with no lanes is not lane data: if there are no others, the count comes
            // from passability below.
            if (count <= 0) {
                continue;
            }
            anyLanes = true;
            const int64_t len = int64_t{entry.range.to.getCount()} - entry.range.from.getCount();
            if ((entry.direction & kAlong) != 0) {
                forwardLength += len;
                forwardSum += (len / 100) * count;
            }
            if ((entry.direction & kAgainst) != 0) {
                backwardLength += len;
                backwardSum += (len / 100) * count;
            }
        }
    }
    if (!anyLanes) {
        // Without lane data the road is taken to have one lane for each direction it can be driven
        // in, but at least one.
        m_NumLanes = isPassableFromNode1() && isPassableFromNode2() ? 2 : 1;
        return;
    }
    const int64_t f = forwardLength / 100;
    const int64_t b = backwardLength / 100;
    // With lengths in both directions the divisor is their mean, since the two sums are added;
    // with one direction it is that length alone. It must exceed two thirds of the link, so 200
    // for a length of 30000, and be positive to be divided by.
    const int64_t d = f > 0 && b > 0 ? (f + b) / 2 : f + b;
    // Lane data that covers too little of the link (or no length at all) leaves one lane.
    if (d > 0 && (2 * (int64_t{getLength()} / 100)) / 3 < d) {
        m_NumLanes = static_cast<uint16_t>((forwardSum + backwardSum) / d);
    } else {
        m_NumLanes = 1;
    }
}
