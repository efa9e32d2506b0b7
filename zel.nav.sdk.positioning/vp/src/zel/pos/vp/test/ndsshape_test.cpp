// Shape-point query over the middleware map: positions in engine units, slope samples of forward
// and reversed links, the attribute entries of a point, elevation types and the packed word.
#include <gtest/gtest.h>

#include "mwmap.h"
#include "utmemory.h"
#include "vptest/hostcontext.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpndsmap.h"
#include "zel/pos/vp/vpndsshapepointquery.h"
#include "zel/pos/vp/vppldatabase_nds.h"

namespace {

using namespace mwtest;
using vptest::HostContext;
using zel::common::units::Distance;

// Step in longitude between neighbouring line points, in middleware units; links 1 and 2 span two
// of them.
constexpr int32_t kStep = 100000;

// Builds an attribute list from (start, end, value) tuples and keeps their order. That order
// matters to the lookup, which settles ties by position in the list.
template <typename T>
std::unique_ptr<ext::LinkIdAttributeList<T>> listOf(
    std::initializer_list<std::tuple<int32_t, int32_t, T>> entries)
{
    auto list = std::make_unique<ext::LinkIdAttributeList<T>>();
    for (const auto& e : entries) {
        list->entries.push_back({ext::ValidityRange<Distance>(Distance(std::get<0>(e)), Distance(std::get<1>(e))),
                                 std::get<2>(e), 3});
    }
    return list;
}

// Fixture for one small map. The query is borrowed from the accessor and outlives the fixture,
// while the host and the map are members of it. The destructor therefore hands the query empty
// utilities before the host is destroyed, otherwise the query would keep handles into a dead
// context.
class NdsShape : public ::testing::Test {
protected:
    NdsShape()
    {
        map.routing->addNode(1, kLat, kLon);
        map.routing->addNode(2, kLat, kLon + 2 * kStep);
        map.routing->addNode(3, kLat, kLon);  // the position of node 1
        // Link 1 from west to east through a middle point, link 2 the other way, link 3 a point.
        map.routing->addLink(1, 1, 2, 10000, 3, {mwi::GeoPosition(kLat, kLon + kStep)});
        map.routing->addLink(2, 2, 1, 10000, 3, {mwi::GeoPosition(kLat, kLon + kStep)});
        map.routing->addLink(3, 1, 3, 10000);
        // The map is filled and installed before the accessor is asked for the query, so the query
        // finds a routing source from its first call.
        map.install();
        query = vpNDSGetAccessor().getShapePointQuery();
        query->setUtilities(host.utilities());
    }
    ~NdsShape() override
    {
        query->setUtilities(utUtilities_t{});
        MwMap::uninstall();
    }

    // Replaces the slope codes of one link. The tests query the link again after a change, since
    // the slopes they read belong to the last query.
    void slopes(int link, std::vector<int8_t> codes)
    {
        map.routing->slopes[link].slopeCodes = std::move(codes);
    }
    int32_t lineLength(int link) const { return map.routing->geoLines.at(link).front().getDistance(-1).getCount(); }

    HostContext host;
    MwMap map;
    IShapePointQuery* query = nullptr;
};

TEST(NdsUnits, CoordinatesTruncateBothWays)
{
    // 48 degrees is 4800000 engine units, or 572662306.13 middleware units, and the fraction is
    // cut. The way back lands just below 4800000 and is cut again, so a round trip loses one unit.
    // Negative values are cut toward zero too, which keeps both signs symmetric; rounding down
    // would give -572662307.
    EXPECT_EQ(572662306, vpnds::toMiddleware(4800000));
    EXPECT_EQ(4799999, vpnds::toEngine(572662306));
    EXPECT_EQ(-572662306, vpnds::toMiddleware(-4800000));
    EXPECT_EQ(-4799999, vpnds::toEngine(-572662306));
    // The order is east, north, west, south: the south-west corner takes its latitude from the
    // last element and its longitude from the third.
    const int32_t rect[4] = {1100000, 4800000, 1099000, 4790000};
    const mwi::GeoBox box = vpNDSRectToGeoBox(rect);
    EXPECT_EQ(vpnds::toMiddleware(4790000), box.getSouthWest().getLatitude());
    EXPECT_EQ(vpnds::toMiddleware(1099000), box.getSouthWest().getLongitude());
    EXPECT_EQ(572662306, box.getNorthEast().getLatitude());
}

// Link 2 runs from node 2 to node 1, yet its points are handed out from node 1 on, so index 0 is
// the link's end and index 2 its start.
TEST_F(NdsShape, PointsInEngineUnitsFromNode1)
{
    ASSERT_EQ(0, query->queryShapePoints(linkId(2)));
    ASSERT_EQ(3, query->getNumShapePoints());
    VPShapePoint point{-1, -1};
    ASSERT_TRUE(query->getShapePoint(point, 0));  // node 1, the end of link 2
    EXPECT_EQ(1099999, point.first);
    EXPECT_EQ(4799999, point.second);
    ASSERT_TRUE(query->getShapePoint(point, 2));
    EXPECT_EQ(vpnds::toEngine(kLon + 2 * kStep), point.first);
    // One below and one above the valid range 0 to 2. The point passed in stays untouched and the
    // getters fall back to neutral values: level 0, one lane, slope 0.
    for (const int32_t bad : {-1, 3}) {
        point = {5, 5};
        EXPECT_FALSE(query->getShapePoint(point, bad));
        EXPECT_EQ(5, point.first);
        EXPECT_EQ(0, query->getZLevel(bad));
        EXPECT_EQ(1, query->getLanes(bad));
        EXPECT_EQ(0, query->getSlope(bad));
    }
}

// Three ways to get no shape: an unknown link, a map call that throws, and no map installed. Each
// ends in a negative code, and the exception does not leave the query.
TEST_F(NdsShape, NoLinkOrNoRoutingQueryGivesZeroShapes)
{
    EXPECT_EQ(VP_ERR_MAP, HostContext::numberOf(query->queryShapePoints(linkId(9))));
    EXPECT_EQ("Zero Shapes for Link", host.newestError());
    EXPECT_EQ(0, query->getNumShapePoints());

    map.throwing.names = {"getGeoLine"};
    testing::internal::CaptureStdout();
    EXPECT_LT(query->queryShapePoints(linkId(1)), 0);
    EXPECT_EQ("Pos-DB-NDS: queryShapePoints Caught exc.: getGeoLine failed\n", testing::internal::GetCapturedStdout());

    // The forced exception is switched off first, so that the last failure can only come from the
    // missing map. The fixture's destructor uninstalls once more afterwards.
    map.throwing.names.clear();
    MwMap::uninstall();
    EXPECT_LT(query->queryShapePoints(linkId(1)), 0);
}

// Codes up to 124 in magnitude count double, so 124 gives 248 and -3 gives -6. The outermost codes
// stand for fixed values instead: 125 gives 275, 126 gives 350 and 127 gives 2000, with the sign
// carried over. -128 has no positive partner and reads like -127.
TEST(NdsSlope, SampleBytes)
{
    ext::SlopeData data;
    data.slopeCodes = {125, -125, 126, -126, 127, -127, -128, 124, -3};
    const int16_t expected[] = {275, -275, 350, -350, 2000, -2000, -2000, 248, -6};
    for (size_t i = 0; i < data.slopeCodes.size(); ++i) {
        int16_t value = 0;
        ASSERT_TRUE(NDSShapePointQuery::decodeSlopeSample(data, static_cast<int64_t>(i), value));
        EXPECT_EQ(expected[i], value) << i;
    }
    // Nine codes make 8 the last index. An index outside the list returns false and leaves the
    // output at 7.
    int16_t value = 7;
    EXPECT_FALSE(NDSShapePointQuery::decodeSlopeSample(data, 9, value));
    EXPECT_FALSE(NDSShapePointQuery::decodeSlopeSample(data, -1, value));
    EXPECT_EQ(7, value);
}

// The slope at a point is the mean of two neighbouring samples, or the single sample where the
// second is missing. Codes 10, 20, 30 decode to 20, 40, 60, so the forward link gives (20+40)/2 =
// 30, then (40+60)/2 = 50, then 60. A reversed link reads the samples from the back and negates
// them, because climbing one way is descending the other.
TEST_F(NdsShape, SlopesOfForwardAndReversedLinks)
{
    slopes(1, {10, 20, 30});
    slopes(2, {10, 20, 30});  // in link 2's own order, from node 2
    ASSERT_EQ(0, query->queryShapePoints(linkId(1)));
    EXPECT_TRUE(query->hasSlopeData());
    EXPECT_EQ(30, query->getSlope(0));
    EXPECT_EQ(50, query->getSlope(1));
    EXPECT_EQ(60, query->getSlope(2));  // no second sample

    ASSERT_EQ(0, query->queryShapePoints(linkId(2)));
    EXPECT_EQ(-50, query->getSlope(0));  // samples 2 and 1, negated
    EXPECT_EQ(-30, query->getSlope(1));
    EXPECT_EQ(-20, query->getSlope(2));  // sample 0 alone, negated

    // Point 0 of the reversed link would need samples 2 and 1, which do not exist, so its slope is
    // 0. Point 2 still finds sample 0, and code 10 becomes -20.
    slopes(2, {10});  // fewer samples than points: nothing is read beyond them
    ASSERT_EQ(0, query->queryShapePoints(linkId(2)));
    EXPECT_EQ(0, query->getSlope(0));
    EXPECT_EQ(-20, query->getSlope(2));

    // Nodes 1 and 3 coincide, so the line shrinks to one point. Code -7 decodes to -14, and the
    // reversal turns it into 14.
    slopes(3, {-7});
    ASSERT_EQ(0, query->queryShapePoints(linkId(3)));
    ASSERT_EQ(1, query->getNumShapePoints());
    EXPECT_EQ(14, query->getSlope(0));  // both ends at one place: node 1 is the end, the link is reversed

    map.routing->slopes.erase(1);
    ASSERT_EQ(0, query->queryShapePoints(linkId(1)));
    EXPECT_FALSE(query->hasSlopeData());
    EXPECT_EQ(0, query->getSlope(0));
}

// Links 1 and 2 get the same level lists, so only the direction differs. The level 0xFF comes out
// as -1, which means the stored byte is read as signed.
TEST_F(NdsShape, AttributesAtThePointDistanceFromTheLinkStart)
{
    const int32_t total = lineLength(1);
    map.routing->zLevels[1] = listOf<unsigned char>({{0, 100, 5}, {total - 100, total, 0xFF}});
    map.routing->zLevels[2] = listOf<unsigned char>({{0, 100, 5}, {total - 100, total, 0xFF}});
    map.routing->lanes[1] = listOf<ext::Lanes>({{1000, 2000, ext::Lanes{0x13}}});
    ASSERT_EQ(0, query->queryShapePoints(linkId(1)));
    EXPECT_EQ(5, query->getZLevel(0));
    EXPECT_EQ(-1, query->getZLevel(2));
    EXPECT_EQ(4, query->getLanes(0));  // not covered: the nearest entry
    EXPECT_EQ(4, query->getLanes(2));

    // Point 0 of link 2 is its end: the attributes are taken at the full length.
    ASSERT_EQ(0, query->queryShapePoints(linkId(2)));
    EXPECT_EQ(-1, query->getZLevel(0));
    EXPECT_EQ(5, query->getZLevel(2));
    EXPECT_EQ(1, query->getLanes(0));  // no lane list
}

// The list is deliberately unsorted. A range includes its end, so 100 still hits the first entry.
// 260 is 10 away from 250 but 40 away from 300, which selects value 2. An empty list gives a null
// pointer, so callers must check before reading the value.
TEST(NdsAttributeEntry, ContainingFirstElseNearestFirstOnTies)
{
    NDSShapePointQuery::ZLevelList list;
    EXPECT_EQ(nullptr, NDSShapePointQuery::findAttributeEntry(list, 0));
    for (const auto& e : {std::make_pair(0, 100), std::make_pair(300, 400), std::make_pair(200, 250)}) {
        list.entries.push_back({ext::ValidityRange<Distance>(Distance(e.first), Distance(e.second)),
                                static_cast<unsigned char>(e.first / 100), 3});
    }
    EXPECT_EQ(0, NDSShapePointQuery::findAttributeEntry(list, 100)->value);
    EXPECT_EQ(3, NDSShapePointQuery::findAttributeEntry(list, 330)->value);
    EXPECT_EQ(2, NDSShapePointQuery::findAttributeEntry(list, 260)->value);
    EXPECT_EQ(0, NDSShapePointQuery::findAttributeEntry(list, 150)->value);  // 50 each side: the first
    EXPECT_EQ(3, NDSShapePointQuery::findAttributeEntry(list, 900)->value);
}

// Values 4 and 5 depend on direction: 4 gives 1 forward and 2 reversed, 5 gives the opposite. The
// others give the same type both ways, and 0, 3 and 9 end up as 0.
TEST_F(NdsShape, ElevationTypes)
{
    struct Case {
        uint8_t value;
        uint8_t forward;
        uint8_t reversed;
    };
    const Case cases[] = {{1, 2, 2}, {2, 1, 1}, {6, 3, 3}, {3, 0, 0}, {4, 1, 2}, {5, 2, 1}, {0, 0, 0}, {9, 0, 0}};
    for (const Case& c : cases) {
        for (const int link : {1, 2}) {
            map.routing->elevations[link] = listOf<ext::ElevationType>({{0, 100000, ext::ElevationType(c.value)}});
            ASSERT_EQ(0, query->queryShapePoints(linkId(link)));
            EXPECT_EQ(link == 1 ? c.forward : c.reversed, query->getElevationType(1)) << int{c.value};
        }
    }
}

// Level, lanes and slope of one point share a 32-bit word. Codes -2 and -3 decode to -4 and -6
// with mean -5, a negative odd slope that has to survive packing and come back through
// vpShapePointSlope.
TEST_F(NdsShape, PackedAttributes)
{
    map.routing->zLevels[1] = listOf<unsigned char>({{0, 100000, 0xFF}});
    map.routing->lanes[1] = listOf<ext::Lanes>({{0, 100000, ext::Lanes{1}}});
    slopes(1, {-2, -3, 0});
    ASSERT_EQ(0, query->queryShapePoints(linkId(1)));
    EXPECT_EQ(-5, query->getSlope(0));
    EXPECT_EQ(0x000B3F01u, query->getPackedAttributes(0));
    EXPECT_EQ(-5, vpShapePointSlope(query->getPackedAttributes(0)));
}

// Installing the map again replaces the routing query. The points of the earlier link must then be
// unreadable, and a second tile cache is created.
TEST_F(NdsShape, ANewRoutingQueryDropsTheLink)
{
    ASSERT_EQ(0, query->queryShapePoints(linkId(1)));
    EXPECT_EQ(1, map.routing->tileCaches);
    map.install();
    EXPECT_EQ(2, map.routing->tileCaches);
    VPShapePoint point;
    EXPECT_FALSE(query->getShapePoint(point, 0));
}

// Blocks in use in a memory object.
uint32_t blocksIn(const HostContext& context)
{
    utMemStats_t stats{};
    EXPECT_EQ(0, utMemGetStats(context.utilities().hMem, &stats));
    return stats.ui32BlocksInUse;
}

// The point buffer comes from the memory of the utilities held and goes back to that memory:
// when it is cleared, when the utilities are replaced and when the query goes.
TEST(NdsShapeBuffer, ThePointBufferGoesBackToTheMemoryItCameFrom)
{
    HostContext first;
    HostContext second;
    // A context may already hold blocks of its own, so the checks compare against these starting
    // counts.
    const uint32_t firstBase = blocksIn(first);
    const uint32_t secondBase = blocksIn(second);
    {
        // A local query rather than the accessor's, so that its destruction at the end of the
        // block can be observed.
        NDSShapePointQuery query(vpNDSGetAccessor());
        EXPECT_EQ(nullptr, query.pointBuffer());
        EXPECT_EQ(0u, query.pointCapacity());
        EXPECT_FALSE(query.cachedLinkId().domainId.isValid());
        EXPECT_EQ(0, query.clearCache());  // no buffer, no memory operation
        EXPECT_GT(0, query.reservePoints(8));  // no memory to take it from
        EXPECT_EQ(nullptr, query.pointBuffer());

        query.setUtilities(first.utilities());
        ASSERT_EQ(0, query.reservePoints(16));
        ASSERT_NE(nullptr, query.pointBuffer());
        EXPECT_EQ(16u, query.pointCapacity());
        EXPECT_EQ(firstBase + 1, blocksIn(first));
        const VPShapePoint* pBuffer = query.pointBuffer();
        ASSERT_EQ(0, query.reservePoints(8));  // large enough: kept
        EXPECT_EQ(pBuffer, query.pointBuffer());
        EXPECT_EQ(16u, query.pointCapacity());
        // Growing replaces the buffer: the block count stays one above the base, which shows that
        // the old block went back.
        ASSERT_EQ(0, query.reservePoints(400));
        EXPECT_EQ(400u, query.pointCapacity());
        EXPECT_EQ(firstBase + 1, blocksIn(first));

        // The release must go through the first memory before the new handles take over. Its count
        // falls back to the base while the second memory has handed out nothing yet.
        query.setUtilities(second.utilities());
        EXPECT_EQ(nullptr, query.pointBuffer());
        EXPECT_EQ(0u, query.pointCapacity());
        EXPECT_EQ(firstBase, blocksIn(first));
        EXPECT_EQ(secondBase, blocksIn(second));
        ASSERT_EQ(0, query.reservePoints(4));
        EXPECT_EQ(secondBase + 1, blocksIn(second));
        // The memory's status of the release: the bytes it took back.
        EXPECT_LE(static_cast<int32_t>(4 * sizeof(VPShapePoint)), query.clearCache());
        EXPECT_EQ(nullptr, query.pointBuffer());
        EXPECT_EQ(secondBase, blocksIn(second));

        ASSERT_EQ(0, query.reservePoints(4));
        query.setUtilities(second.utilities());  // the same memory: the buffer stays
        EXPECT_NE(nullptr, query.pointBuffer());
        EXPECT_EQ(secondBase + 1, blocksIn(second));
    }
    // The buffer reserved last was still held when the query was destroyed, so this count shows
    // that the destructor released it.
    EXPECT_EQ(secondBase, blocksIn(second));
    EXPECT_EQ(firstBase, blocksIn(first));
}

// Clearing drops the line but keeps the point count; no query sets the cached link id.
TEST_F(NdsShape, ClearingTheCacheKeepsThePointCount)
{
    auto* nds = dynamic_cast<NDSShapePointQuery*>(query);
    ASSERT_NE(nullptr, nds);
    ASSERT_EQ(0, query->queryShapePoints(linkId(1)));
    EXPECT_FALSE(nds->cachedLinkId().domainId.isValid());
    ASSERT_EQ(0, nds->reservePoints(3));
    // A release reports the bytes taken back, so success is zero or more here, not exactly zero.
    EXPECT_LE(0, nds->clearCache());
    EXPECT_EQ(3, query->getNumShapePoints());
    VPShapePoint point;
    EXPECT_FALSE(query->getShapePoint(point, 0));
    EXPECT_EQ(nullptr, nds->pointBuffer());
}

}  // namespace
