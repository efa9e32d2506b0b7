#include "hybridmap/engine/MapMatchedValues.h"

#include "hybridmap/lifetime/LifetimeLink.h"
#include "hybridmap/test/HybridMapFixture.h"
#include "output/MapInfoConversion.h"
#include "output/test/EnumCode.h"
#include "timeutils/timeutils.h"

#include <gtest/gtest.h>

using pos::output::convertMapInfo;
using pos::timeutils::timeutils;

namespace hybridmap::map_values_test {
namespace {

using namespace xog::services::positioning::datatypes;
using Candidate = zel::nav::sdk::positioning::PositionCandidate;

using output_test::code;

class MapInfoTest : public hybridmap::testing::HybridMapFixture {
protected:
    void SetUp() override
    {
        auto layer = layerOf({hybridmap::testing::eastLink(1, 0, 0)});
        filter.storeLinks(layer);
        stored = idOf(1);
        ASSERT_TRUE(lifetime.useCount(stored).has_value());
        // Layer information whose entry marks its links: attribute bit 27.
        auto flaggedLayer = hybridmap::testing::lvt::linkLayer({hybridmap::testing::eastLink(2, 100000, 0)},
                                                               hybridmap::testing::lvt::layerInfo(
                                                                   {hybridmap::testing::defaultBase()}, 1));
        filter.storeLinks(flaggedLayer);
        flagged = idOf(2);
        ASSERT_TRUE(lifetime.useCount(flagged).has_value());
        timeutils::getInstance()->refreshLastTimeMs();
    }

    Candidate candidateOn(const GlobalLinkId& id, bool onRoad) const
    {
        Candidate c;
        c.linkId = id;
        c.onRoad = onRoad ? 1 : 0;
        c.startToEnd = 0;
        c.distFromStartOfLink = zel::common::units::Distance(12345);
        c.timeStamp = static_cast<std::uint32_t>((timeutils::getInstance()->getTimeMs() - 5) & 0x7FFFFFFF);
        return c;
    }

    GlobalLinkId unknownId() const { return idOf(99); }

    std::size_t missLines() const
    {
        std::size_t n = 0;
        for (const auto& line : hybridmap::testing::lines(sink, hybridmap::Lifetime::kContextId)) {
            n += line.rfind("No item with ID: ", 0) == 0 ? 1 : 0;
        }
        return n;
    }

    ara::log::testing::CaptureSink sink;
    GlobalLinkId stored;
    GlobalLinkId flagged;
};

TEST_F(MapInfoTest, KnownLinkOnRoadWithLanePart)
{
    Candidate c = candidateOn(stored, true);
    c.laneData.laneDataValid = 1;
    c.laneData.LaneIndex = 2;
    c.laneData.NumberOfLanes = 3;
    c.laneData.LaneGroupId = 0x1200;
    c.laneData.probability = 0.75;
    c.laneData.firstDistance = zel::common::units::Distance(-150);
    c.laneData.secondDistance = zel::common::units::Distance(250);
    c.laneData.firstElementType = 5;
    c.laneData.secondElementType = 2;
    const DT_posMapInfo_struct m = convertMapInfo(mapMatchedValues(c, lifetime));
    EXPECT_EQ(m.mapInfoDistance.value(), 123.44999694824219);
    EXPECT_EQ(code(m.mapInfoStatus28), 2u);
    EXPECT_EQ(code(m.roadStatus), 1u);
    EXPECT_EQ(code(m.mapInfoStatus21), 2u);
    EXPECT_TRUE(m.mapInfoFlag1.value());
    EXPECT_EQ(m.mapInfoValue2.value(), 2u);
    EXPECT_EQ(m.mapInfoValue3.value(), 3u);
    EXPECT_EQ(m.mapInfoValue8.value(), 0x1200u);
    EXPECT_EQ(m.mapInfoValue7.value(), 0x1203u);
    EXPECT_EQ(m.mapInfoValue6.value(), 0.75f);
    EXPECT_EQ(m.mapInfoValue12.value(), -1.0f);
    EXPECT_EQ(m.mapInfoValue13.value(), 2.0f);
    EXPECT_EQ(code(m.mapInfoStatus22), 2u);
    EXPECT_EQ(code(m.mapInfoStatus25), 4u);
    EXPECT_EQ(m.domainIdLower.value(), static_cast<std::uint32_t>(stored.domainId[0] | stored.domainId[1] << 8));
    EXPECT_EQ(m.linkIdUpper.value(), static_cast<std::uint32_t>(stored.linkId[4] | stored.linkId[5] << 8));
    const std::uint64_t t = timeutils::getInstance()->getTimeMs() - 5;
    EXPECT_EQ(m.preciseLocalTimeSeconds.value(), static_cast<std::uint32_t>(t / 1000));
    EXPECT_EQ(m.preciseLocalTimeNanoseconds.value(), static_cast<std::uint32_t>(t % 1000 * 1000000));
    EXPECT_EQ(lifetime.useCount(stored).value(), 1u);

    c.laneData.firstElementType = 6;
    EXPECT_EQ(code(convertMapInfo(mapMatchedValues(c, lifetime)).mapInfoStatus22), 1u);
    c.laneData.laneDataValid = 0;
    const DT_posMapInfo_struct withoutLane = convertMapInfo(mapMatchedValues(c, lifetime));
    EXPECT_FALSE(withoutLane.mapInfoFlag1.value());
    EXPECT_EQ(code(withoutLane.mapInfoStatus25), 1u);
    EXPECT_FALSE(withoutLane.mapInfoValue2.has_value());
}

TEST_F(MapInfoTest, OffRoadKeepsAKnownLinkStateAndMarksAnUnknownOne)
{
    const DT_posMapInfo_struct known = convertMapInfo(mapMatchedValues(candidateOn(stored, false), lifetime));
    EXPECT_EQ(code(known.roadStatus), 2u);
    EXPECT_EQ(code(known.mapInfoStatus21), 2u);
    EXPECT_FALSE(known.mapInfoFlag1.value());
    EXPECT_EQ(missLines(), 0u);
    EXPECT_EQ(code(convertMapInfo(mapMatchedValues(candidateOn(flagged, false), lifetime)).mapInfoStatus21), 1u);

    const DT_posMapInfo_struct unknown = convertMapInfo(mapMatchedValues(candidateOn(unknownId(), false), lifetime));
    EXPECT_EQ(code(unknown.mapInfoStatus21), 3u);
    EXPECT_EQ(missLines(), 1u);
    EXPECT_EQ(code(convertMapInfo(mapMatchedValues(candidateOn(unknownId(), true), lifetime)).mapInfoStatus21), 4u);
}

TEST_F(MapInfoTest, WithoutAValidDomainNoLinkMembersAndNoLookUp)
{
    GlobalLinkId invalid = stored;
    invalid.domainId.setValid(false);
    const DT_posMapInfo_struct onRoad = convertMapInfo(mapMatchedValues(candidateOn(invalid, true), lifetime));
    EXPECT_FALSE(onRoad.linkIdUpper.has_value());
    EXPECT_FALSE(onRoad.mapInfoDistance.has_value());
    EXPECT_FALSE(onRoad.mapInfoStatus21.has_value());
    EXPECT_FALSE(onRoad.mapInfoStatus28.has_value());
    EXPECT_EQ(code(onRoad.mapInfoStatus25), 1u);
    EXPECT_EQ(code(convertMapInfo(mapMatchedValues(candidateOn(invalid, false), lifetime)).mapInfoStatus21), 3u);
    EXPECT_EQ(lifetime.useCount(stored).value(), 0u);
    EXPECT_EQ(missLines(), 0u);
}

TEST_F(MapInfoTest, LookUpsCountUsesWithTheLifetimesAging)
{
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(lookupLifetimeLink(lifetime, stored).has_value());
    }
    EXPECT_EQ(lifetime.useCount(stored).value(), 128u);
    EXPECT_FALSE(lookupLifetimeLink(lifetime, unknownId()).has_value());
}

}  // namespace
}  // namespace hybridmap::map_values_test
