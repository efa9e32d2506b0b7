// The lane query: id conversions, the lane records of a stored link by direction, fresh copies and
// one counted use per read.
#include "hybridmap/lanes/test/LaneMapFixture.h"
#include "hybridmap/convert/KIRODomainId.h"
#include "hybridmap/plugin/KIROQueries.h"

namespace hybridmap::testing {
namespace {

namespace common = mw::common;

// Fills the six bytes with 1 to 6, all different, so that a swapped or shifted byte shows in the
// converted value. Without validDomain the domain keeps its default, which the tests expect to be
// invalid.
common::GlobalRoadFeatureId roadFeature(bool validDomain)
{
    common::GlobalRoadFeatureId id;
    if (validDomain) {
        id.domainId = KIRODomainId(0x1234, 0x5678);
    }
    for (std::size_t i = 0; i < 6; ++i) {
        id.roadFeatureId[i] = static_cast<std::uint8_t>(i + 1);
    }
    return id;
}

TEST(LaneQueryConversions, ValidAndClearDomains)
{
    // The conversions work on the id alone, so the query gets no lifetime structure; one that
    // began to use it would break here.
    KIROLaneQuery query(nullptr);
    const auto valid = roadFeature(true);
    // The lowest byte comes first: 1, 2, 3, 4 read as 0x04030201, and the remaining 5 and 6 as
    // 0x0605.
    EXPECT_EQ(query.getTileIdFromGlobalRoadFeatureID(valid), 0x04030201U);
    EXPECT_EQ(query.transformGlobalRoadFeatureId(valid).number, 0x0605U);
    EXPECT_EQ(query.transformGlobalRoadFeatureId(valid).part, 3U);
    const GlobalLinkId link = query.getLinkId(valid);
    EXPECT_EQ(link.domainId, valid.domainId);
    EXPECT_EQ(link.linkId.bytes(), (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}));

    const auto clear = roadFeature(false);
    EXPECT_EQ(query.getTileIdFromGlobalRoadFeatureID(clear), 0xEEEEEEEEU);
    EXPECT_EQ(query.transformGlobalRoadFeatureId(clear).number, 0xEEEEU);
    EXPECT_EQ(query.transformGlobalRoadFeatureId(clear).part, 3U);
    // The bytes 1 to 6 are dropped as well, since the answer equals a default id rather than a
    // clear id with its bytes kept.
    EXPECT_EQ(query.getLinkId(clear), GlobalLinkId());
    EXPECT_FALSE(query.getLinkId(clear).domainId.isValid());
}

class LaneQueryTest : public LaneMapFixture {
protected:
    LaneQueryTest()
    {
        // Both links are stored but only 12 gets lane records, which leaves 13 as the case of a
        // known link without lanes.
        storeLinks({12, 13});
        // The order matters to the tests: group 7, against the link, is stored before group 8,
        // along it.
        auto layer = laneLayer({linkGroup(12, 7, {lane(1)}, {}, false), linkGroup(12, 8, {lane(2)}, {}, true)});
        laneLayerStore.addLaneLayer(layer);
    }

    /// The directed id of link `n`'s lane records in `direction`.
    static common::DirectedRoadFeatureId directed(std::uint16_t n, std::int32_t direction)
    {
        // Only 1 means along the link; any other value gives the opposite direction.
        return makeLinkPart(defaultBase(), direction == 1, n);
    }

    KIROLaneQuery query{&lifetime};
};

TEST_F(LaneQueryTest, GetLaneInfoGivesTheAskedDirectionOnly)
{
    const auto along = query.getLaneInfo(directed(12, 1), nullptr);
    ASSERT_TRUE(along);
    EXPECT_EQ(along->direction, 1);
    // Group 8 is stored second, so taking simply the first record would fail here.
    EXPECT_EQ(along->laneGroups.front().laneGroupNumber, 8);
    const auto against = query.getLaneInfo(directed(12, 2), nullptr);
    ASSERT_TRUE(against);
    EXPECT_EQ(against->laneGroups.front().laneGroupNumber, 7);
    EXPECT_FALSE(query.getLaneInfo(directed(13, 1), nullptr));
}

TEST_F(LaneQueryTest, GetLaneInfosGivesBothInStoredOrderAsFreshCopies)
{
    auto first = query.getLaneInfos(directed(12, 1), nullptr);
    ASSERT_EQ(first.size(), 2U);
    // Asking with direction 1 still puts direction 2 first, because the list follows storage and
    // not the request.
    EXPECT_EQ(first[0]->direction, 2);
    EXPECT_EQ(first[1]->direction, 1);
    // Emptying the first answer must reach neither the next answer nor the stored record, both
    // checked below.
    first[0]->laneGroups.clear();
    const auto second = query.getLaneInfos(directed(12, 2), nullptr);
    ASSERT_EQ(second.size(), 2U);
    EXPECT_EQ(second[0]->laneGroups.size(), 1U);
    EXPECT_EQ(stored(12)[0].laneGroups.size(), 1U);
    EXPECT_TRUE(query.getLaneInfos(directed(13, 1), nullptr).empty());
}

TEST_F(LaneQueryTest, EveryReadCountsOneUse)
{
    const std::uint8_t before = *lifetime.useCount(linkIdOf(12));
    query.getLaneInfo(directed(12, 1), nullptr);
    auto other = directed(12, 1);
    // This id matches no lane record, yet its link is found, so the read still counts.
    other.roadFeatureId.roadFeatureId.setExtraByte(0);
    EXPECT_FALSE(query.getLaneInfo(other, nullptr));
    query.getLaneInfos(directed(12, 1), nullptr);
    query.getLaneInfo(directed(13, 1), nullptr);
    // Three reads of link 12 count: one with a record, one without, and one for both directions,
    // which adds one and not two. Link 13 counts its single read although it has no lanes.
    EXPECT_EQ(*lifetime.useCount(linkIdOf(12)), before + 3);
    EXPECT_EQ(*lifetime.useCount(linkIdOf(13)), 1);
}

// Unlike the routing query, the lane query does not stop at a clear domain flag: the lookup runs
// and misses, so each of the two reads leaves one log line.
TEST_F(LaneQueryTest, AClearDomainIsLookedUpAndAnswersNothing)
{
    ara::log::testing::CaptureSink sink;
    auto clear = directed(12, 1);
    clear.roadFeatureId.domainId = DomainId();
    EXPECT_FALSE(query.getLaneInfo(clear, nullptr));
    EXPECT_TRUE(query.getLaneInfos(clear, nullptr).empty());
    const auto logged = lines(sink, "KILT");
    ASSERT_EQ(logged.size(), 2U);
    EXPECT_EQ(logged[0].rfind("No item with ID: ", 0), 0U);
}

}  // namespace
}  // namespace hybridmap::testing
