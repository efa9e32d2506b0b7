// Segment accessors over the middleware map: node order, speed class, lane counts and widths,
// match weights and class values, the attribute guard, and the lane information of a segment.
#include <gtest/gtest.h>

#include "mwmap.h"
#include "zel/nav/sdk/positioning/LaneMatchingType.h"
#include "zel/pos/vp/vpndssegmentaccessor.h"
#include "zel/pos/vp/vppldatabase_nds.h"

namespace {

using namespace mwtest;
using zel::common::units::DateTime;
using zel::common::units::Distance;


ext::LinkAttributeEntry<ext::SpeedLimit> speedEntry(int32_t from, int32_t to, uint8_t kmh)
{
    return {ext::ValidityRange<Distance>(Distance(from), Distance(to)),
            ext::SpeedLimit(kmh, ext::SpeedLimit::kKilometresPerHour), 3};
}

ext::LinkAttributeEntry<ext::Lanes> laneEntry(int32_t from, int32_t to, uint8_t code, uint8_t direction)
{
    return {ext::ValidityRange<Distance>(Distance(from), Distance(to)), ext::Lanes{code}, direction};
}

class NdsSegment : public ::testing::Test {
protected:
    NdsSegment()
    {
        map.routing->addNode(1, kLat, kLon);
        map.routing->addNode(2, kLat, kLon + 1000);
        map.install();
    }
    ~NdsSegment() override
    {
        MwMap::uninstall();
        zel::nav::sdk::positioning::LaneMatchingType.store(0);
    }

    std::unique_ptr<IVPSegmentAccessor> segment(int link, int laneGroupFlag = 0)
    {
        return vpNDSGetAccessor().getSegmentAccessor(linkId(link), laneGroupFlag);
    }

    MwMap map;
};

TEST(NdsSpeedClass, FromTheAverageSpeed)
{
    struct Case {
        int32_t speed;
        uint8_t speedClass;
    };
    const Case cases[] = {{833, 14}, {832, 14}, {2500, 8}, {4721, 0}, {4722, 0}, {VP_NDS_NO_SPEED, 0}, {1111, 13}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.speedClass, NDSSegmentAccessor::speedClassOf(c.speed)) << c.speed;
    }
}

TEST(NdsSpeedClass, AverageOfTheCountingEntries)
{
    const DateTime now = DateTime::now();
    NDSSegmentAccessor::SpeedList speeds;
    speeds.entries = {speedEntry(0, 10000, 90)};
    EXPECT_EQ(2500, NDSSegmentAccessor::computeAverageSpeed(10000, &speeds, now));
    // Two thirds of the length exactly is not enough.
    EXPECT_EQ(VP_NDS_NO_SPEED, NDSSegmentAccessor::computeAverageSpeed(15000, &speeds, now));
    EXPECT_EQ(VP_NDS_NO_SPEED, NDSSegmentAccessor::computeAverageSpeed(15000, nullptr, now));

    // Weighted by metres: 50 m at 30 km/h and 50 m at 90 km/h give 60 km/h.
    speeds.entries = {speedEntry(0, 5000, 30), speedEntry(5000, 10000, 90)};
    EXPECT_EQ(1667, NDSSegmentAccessor::computeAverageSpeed(10000, &speeds, now));

    // Unlimited speeds, masked conditions and restriction sets do not count.
    auto masked = std::make_unique<ext::AttributeCondition>();
    masked->hasMask = true;
    masked->mask = ext::ConditionMask(2);
    auto restricted = std::make_unique<ext::AttributeCondition>();
    restricted->hasRestrictionSet = true;
    speeds.entries = {speedEntry(0, 10000, 90)};
    speeds.entries.push_back(
        {ext::ValidityRange<Distance>(Distance(0), Distance(10000)),
         ext::SpeedLimit(30, ext::SpeedLimit::kKilometresPerHour, std::move(masked)), 3});
    speeds.entries.push_back(
        {ext::ValidityRange<Distance>(Distance(0), Distance(10000)),
         ext::SpeedLimit(30, ext::SpeedLimit::kKilometresPerHour, std::move(restricted)), 3});
    speeds.entries.push_back({ext::ValidityRange<Distance>(Distance(0), Distance(10000)),
                              ext::SpeedLimit(ext::SpeedLimit::kRawUnlimited, 0), 3});
    EXPECT_EQ(2500, NDSSegmentAccessor::computeAverageSpeed(10000, &speeds, now));
}

TEST(NdsSpeedClass, TimeRestrictedSpeedsCountAtTheirTimes)
{
    auto rushHour = std::make_unique<ext::AttributeCondition>();
    rushHour->hasTimeRanges = true;
    rushHour->timeRanges.push_back(ext::TimeRangeType(ext::timerange::TimeRangeOfDay(), 7, 0, 9, 0, true));
    NDSSegmentAccessor::SpeedList speeds;
    speeds.entries = {speedEntry(0, 10000, 90)};
    speeds.entries.push_back({ext::ValidityRange<Distance>(Distance(0), Distance(10000)),
                              ext::SpeedLimit(30, ext::SpeedLimit::kKilometresPerHour, std::move(rushHour)), 3});
    DateTime morning;
    morning.setLocal(2026, 12, 15, 8, 0, 0);
    DateTime noon;
    noon.setLocal(2026, 12, 15, 12, 0, 0);
    EXPECT_EQ(1667, NDSSegmentAccessor::computeAverageSpeed(10000, &speeds, morning));
    EXPECT_EQ(2500, NDSSegmentAccessor::computeAverageSpeed(10000, &speeds, noon));
}

TEST_F(NdsSegment, NodesInGeographicOrder)
{
    map.routing->addNode(3, kLat + 500, kLon);
    map.routing->addNode(4, kLat, kLon + 1000);  // the position of node 2
    map.routing->addLink(1, 1, 2, 10000);
    map.routing->addLink(2, 2, 1, 10000);
    map.routing->addLink(3, 3, 1, 10000);  // same longitude: the smaller latitude first
    map.routing->addLink(4, 4, 2, 10000);  // same position: node 1 is the end

    struct Case {
        int link;
        int node1;
        bool node1IsStart;
    };
    for (const Case& c : {Case{1, 1, true}, Case{2, 1, false}, Case{3, 1, false}, Case{4, 2, false}}) {
        const auto s = segment(c.link);
        ASSERT_NE(nullptr, s) << c.link;
        EXPECT_EQ(nodeId(c.node1), s->getNode1Id()) << c.link;
        EXPECT_EQ(c.node1IsStart, s->isNode1LinkStart()) << c.link;
        EXPECT_TRUE(s->getUserFlag());
        EXPECT_EQ(linkId(c.link), s->getSegmentId());
    }
}

TEST_F(NdsSegment, NothingForUnknownLinksOrMissingNodes)
{
    map.routing->addLink(1, 1, 9, 10000);  // node 9 is not in the map
    EXPECT_EQ(nullptr, segment(1));
    EXPECT_EQ(nullptr, segment(5));
    mwi::routing::GlobalLinkId invalid = linkId(1);
    invalid.domainId.setValid(false);
    EXPECT_EQ(nullptr, vpNDSGetAccessor().getSegmentAccessor(invalid, 0));
    MwMap::uninstall();
    EXPECT_EQ(nullptr, segment(1));
}

TEST_F(NdsSegment, LaneCountAndWidth)
{
    map.routing->addLink(1, 1, 2, 10000, 1);  // one-way without lane data
    map.routing->addLink(2, 1, 2, 10000, 3);  // two-way without lane data
    map.routing->addLink(3, 1, 2, 10000, 3);  // 2 lanes each way
    map.routing->lanes[3] = std::make_unique<ext::LinkIdAttributeList<ext::Lanes>>();
    map.routing->lanes[3]->entries = {laneEntry(0, 10000, 2, 3)};
    map.routing->addLink(4, 1, 2, 10000, 1);  // one-way, 3 lanes
    map.routing->lanes[4] = std::make_unique<ext::LinkIdAttributeList<ext::Lanes>>();
    map.routing->lanes[4]->entries = {laneEntry(0, 10000, 3, 1)};
    map.routing->addLink(5, 1, 2, 15000, 3);  // lane data over two thirds exactly
    map.routing->lanes[5] = std::make_unique<ext::LinkIdAttributeList<ext::Lanes>>();
    map.routing->lanes[5]->entries = {laneEntry(0, 10000, 2, 1)};

    struct Case {
        int link;
        uint16_t lanes;
        int32_t width;
    };
    for (const Case& c : {Case{1, 1, 1000}, Case{2, 2, 1300}, Case{3, 4, 1900}, Case{4, 3, 1600}, Case{5, 1, 1000}}) {
        const auto s = segment(c.link);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(c.lanes, s->getNumLanes()) << c.link;
        EXPECT_EQ(c.width, s->getRoadWidth()) << c.link;
    }
}

TEST_F(NdsSegment, LaneCountRangesFollowTheSegmentDirection)
{
    // Link 1 runs from node 2 (east) to node 1: node 1 is its end, so its ranges turn round.
    map.routing->addLink(1, 2, 1, 10000, 3);
    map.routing->lanes[1] = std::make_unique<ext::LinkIdAttributeList<ext::Lanes>>();
    map.routing->lanes[1]->entries = {laneEntry(1000, 4000, 0x52, 1), laneEntry(-500, 2000, 1, 2),
                                      laneEntry(0, 10000, 0, 0)};
    const auto s = segment(1);
    ASSERT_NE(nullptr, s);
    ASSERT_FALSE(s->isNode1LinkStart());
    const LaneCountRangeList& ranges = *s->getLaneCountRanges();
    ASSERT_EQ(3u, ranges.size());
    EXPECT_EQ(1, ranges[0].direction);
    EXPECT_EQ(6000, ranges[0].start);
    EXPECT_EQ(9000, ranges[0].end);
    EXPECT_EQ(1, ranges[0].firstCount);   // bits 6-7 of 0x52
    EXPECT_EQ(2, ranges[0].secondCount);  // bits 0-3
    EXPECT_EQ(1, ranges[0].thirdCount);   // bits 4-5
    EXPECT_EQ(0, ranges[1].direction);
    EXPECT_EQ(0, ranges[1].start);  // raised to 0
    EXPECT_EQ(2000, ranges[1].end);
    EXPECT_EQ(2, ranges[2].direction);
    EXPECT_EQ(0, ranges[2].end);
}

TEST_F(NdsSegment, AThrowingAttributeQueryKeepsTheDefaults)
{
    map.routing->addLink(1, 1, 2, 10000, 1);
    map.throwing.names = {"getSpeedInformation"};
    testing::internal::CaptureStdout();
    const auto s = segment(1);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0, s->getSpeedClass());
    EXPECT_EQ(42, s->getNumLanes());
    EXPECT_EQ(13300, s->getRoadWidth());
    EXPECT_EQ("Pos-DB-NDS: getSegmentAccessor Caught exc.: getSpeedInformation failed from additional link "
              "attributes.\n",
              out);

    map.throwing.names = {"getLink"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, segment(1));
    EXPECT_EQ("Pos-DB-NDS: getSegmentAccessor Caught exc.: getLink failed\n", testing::internal::GetCapturedStdout());
}

TEST_F(NdsSegment, SpeedClassAndElevationFromTheAttributes)
{
    map.routing->addLink(1, 1, 2, 10000);
    map.routing->speeds[1] = std::make_unique<ext::LinkIdAttributeList<ext::SpeedLimit>>();
    map.routing->speeds[1]->entries = {speedEntry(0, 10000, 90)};
    map.routing->elevations[1] = std::make_unique<ext::LinkIdAttributeList<ext::ElevationType>>();
    map.routing->elevations[1]->entries = {{{}, ext::ElevationType(1), 3}, {{}, ext::ElevationType(3), 3}};
    const auto s = segment(1);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(8, s->getSpeedClass());
    EXPECT_TRUE(s->isElevationType3());
}

TEST_F(NdsSegment, WeightsCategoriesAndClassValues)
{
    struct Case {
        int32_t linkType;
        uint64_t attributes;
        uint8_t classByte;
        int32_t weight;
        uint16_t category;
        int32_t low;
        int32_t high;
    };
    const Case cases[] = {
        {9, 3, 0x05, 256, 2, 50, 0},      {10, 3, 0x08, 970, 0, 0, 1},    {0, 3 | 1u << 21, 0x3F, 970, 0, 70, 7},
        {0, 3, 0x40, 1024, 1, 0, 0},
    };
    int link = 1;
    for (const Case& c : cases) {
        mwi::routing::BasicLink& l = map.routing->addLink(link, 1, 2, 10000, c.attributes);
        l.linkTypeCode = c.linkType;
        l.linkClass = c.classByte;
        const auto s = segment(link);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(c.weight, s->getMatchWeight()) << link;
        EXPECT_EQ(c.category, s->getRoadCategory()) << link;
        EXPECT_EQ(c.low, s->getLowClassValue()) << link;
        EXPECT_EQ(c.high, s->getHighClassValue()) << link;
        ++link;
    }
}

TEST_F(NdsSegment, PassabilityByTheLinkDirection)
{
    map.routing->addLink(1, 1, 2, 10000, 1);  // along only, start is node 1
    map.routing->addLink(2, 2, 1, 10000, 1);  // along only, start is node 2
    const auto a = segment(1);
    const auto b = segment(2);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_TRUE(a->isPassableFromNode1());
    EXPECT_FALSE(a->isPassableFromNode2());
    EXPECT_FALSE(b->isPassableFromNode1());
    EXPECT_TRUE(b->isPassableFromNode2());
}

TEST_F(NdsSegment, LaneInformationOnceEachOnlyFromTheMainMap)
{
    map.routing->addLink(1, 1, 2, 10000);
    map.routing->addLink(2, 1, 2, 10000);
    mwi::lane::LinkLaneInfo along;
    along.roadFeatureId = featureId(1).roadFeatureId;
    mwi::lane::LinkLaneInfo against = along;
    against.direction = 2;
    map.laneQuery->infos[1] = {along, against};
    map.laneQuery->infos[2] = {along};
    map.service->types[2] = 2;

    EXPECT_TRUE(segment(1, 1)->getLaneGroupInfos()->empty());  // lane matching off
    zel::nav::sdk::positioning::LaneMatchingType.store(zel::nav::sdk::positioning::LANE_MATCHING_SD);
    EXPECT_TRUE(segment(1, 0)->getLaneGroupInfos()->empty());
    const auto s = segment(1, 1);
    ASSERT_EQ(2u, s->getLaneGroupInfos()->size());
    EXPECT_EQ(1, (*s->getLaneGroupInfos())[0].direction);
    EXPECT_EQ(2, (*s->getLaneGroupInfos())[1].direction);
    EXPECT_TRUE(segment(2, 1)->getLaneGroupInfos()->empty());  // fallback map

    const auto plain = segment(1);
    auto* pNds = dynamic_cast<NDSSegmentAccessor*>(plain.get());
    ASSERT_NE(nullptr, pNds);
    map.service->types[1] = 2;
    EXPECT_EQ(0, vpNDSGetAccessor().getSegmentLaneGroupInfo(pNds));
    EXPECT_TRUE(pNds->getLaneGroupInfos()->empty());
}

}  // namespace
