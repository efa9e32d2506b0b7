// The R-tree of the stored links: box queries, the removal of purged links and the ingestion of
// link layers through the filter.
#include "hybridmap/test/HybridMapFixture.h"

#include <list>

namespace hybridmap::testing {
namespace {

using ara::log::LogLevel;
using ara::log::testing::CaptureSink;

// The helpers send links through the filter and ask the tree, so a test sees both parts working
// together on the fixture's database. A test that has to look at the layer afterwards calls
// storeLinks itself, because store() keeps its layer local.
class SpatialIndexTest : public HybridMapFixture {
protected:
    /// Stores one layer of these links through the filter.
    void store(std::vector<lvm2::DT_link_struct> links)
    {
        // The layer needs a name of its own because storeLinks changes it: refused duplicates are
        // taken out of its link list.
        auto layer = layerOf(std::move(links));
        filter.storeLinks(layer);
    }

    // Takes latitude before longitude, the other way round from eastLink, whose second argument is
    // the longitude and third the latitude.
    std::list<GlobalLinkId> locate(std::int32_t lat1, std::int32_t lon1, std::int32_t lat2, std::int32_t lon2)
    {
        return spatialIndex.locate(GeoBox(lat1, lon1, lat2, lon2));
    }
};

TEST_F(SpatialIndexTest, EdgesCornersAndPointBoxesCount)
{
    store({eastLink(1, 1000, 1000, 2, 1000)});  // box lon 1000..2000, lat 1000
    lvm2::DT_link_struct loop = eastLink(2, 5000, 5000, 3, 100);
    loop.shapePoints->arrayMember->back() = loop.shapePoints->arrayMember->front();  // a point box
    store({loop});
    // The query covers lat 1000..1500 and lon 2000..2500, so it shares just the point (1000, 2000)
    // with the link's box. Touching counts as a hit.
    EXPECT_EQ(locate(1000, 2000, 1500, 2500), (std::list<GlobalLinkId>{idOf(1)}));  // corner
    EXPECT_EQ(locate(0, 1500, 1000, 1600), (std::list<GlobalLinkId>{idOf(1)}));     // edge
    // One unit short in latitude (999 against 1000) and one past in longitude (2001 against 2000),
    // so nothing is shared.
    EXPECT_TRUE(locate(0, 2001, 999, 3000).empty());
    EXPECT_EQ(locate(4000, 4000, 6000, 6000), (std::list<GlobalLinkId>{idOf(2)}));
    EXPECT_EQ(locate(5000, 5000, 5000, 5000), (std::list<GlobalLinkId>{idOf(2)}));
    // A default box finds nothing although two links are stored; the removal test further down
    // builds on this.
    EXPECT_TRUE(spatialIndex.locate(GeoBox()).empty());
}

TEST_F(SpatialIndexTest, BoxesAcrossTheWholeRangeKeepTheTreeSound)
{
    std::vector<lvm2::DT_link_struct> links;
    // The four extreme corners of the 32-bit range and the origin. Boxes this wide have sides
    // longer than INT32_MAX, so a side computed in 32 bits would overflow.
    const std::vector<std::pair<std::int32_t, std::int32_t>> corners{
        {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, {0, 0}};
    for (std::uint64_t n = 0; n < corners.size(); ++n) {
        lvm2::DT_link_struct link = eastLink(n, 0, 0);
        link.shapePoints->arrayMember->front() = lvt::coordinate(corners[n].first, corners[n].second);
        // Swapping and halving the corner puts the last point far from the first. For {INT32_MIN,
        // INT32_MAX} the arguments become -1073741823 and -1073741824. Dividing by -2 stays in
        // range even for INT32_MIN, which a plain change of sign would not; {0, 0} stays a point.
        link.shapePoints->arrayMember->back() = lvt::coordinate(corners[n].second / -2, corners[n].first / 2);
        links.push_back(link);
    }
    store(links);
    EXPECT_EQ(spatialIndex.size(), corners.size());
    // The query spans the full range, so a link missing here was lost inside the tree even if
    // size() still counts it.
    EXPECT_EQ(spatialIndex.locate(GeoBox(GeoPosition(INT32_MIN, INT32_MIN), GeoPosition(INT32_MAX, INT32_MAX), false))
                  .size(),
              corners.size());
}

TEST_F(SpatialIndexTest, LocateSkipsRemovedLinksAndCountsTheTree)
{
    {
        // This sink lives in its own block, so its capture ends before the links are stored and
        // the second sink starts without this line.
        CaptureSink sink;
        EXPECT_TRUE(locate(-100, -100, 100, 100).empty());
        EXPECT_EQ(lines(sink, "KISI"), (std::vector<std::string>{"SpatialIndex::locate returning 0 out of 0 links in the Rtree"}));
    }
    std::vector<lvm2::DT_link_struct> links;
    for (std::uint64_t n = 0; n < 5; ++n) {
        links.push_back(eastLink(n, static_cast<std::int32_t>(n) * 10000, 0));
    }
    store(links);
    LinkIdSet purged{idOf(2)};
    // Five links go into an empty database in order, so link 2 lies in slot 2.
    const auto* object = *database.getLinkObject(2);
    // The box is taken from the stored object, so the tree is searched where the link was really
    // entered.
    const GeoBox box = LinkDatabaseAccessor::makeGeoLine(*object).getBoundingBox();
    filter.removeLinks(box, purged);
    CaptureSink sink;
    const auto found = locate(-1000, -1000, 1000, 100000);
    EXPECT_EQ(found.size(), 4U);
    EXPECT_EQ(std::count(found.begin(), found.end(), idOf(2)), 0);
    // Both numbers are 4: the second one counts the tree after the removal, not the five links
    // that were once stored.
    EXPECT_EQ(lines(sink, "KISI"), (std::vector<std::string>{"SpatialIndex::locate returning 4 out of 4 links in the Rtree"}));
    // The filter has to forget the id too, or the link would be refused as a duplicate when it is
    // sent again.
    EXPECT_FALSE(filter.isStored(idOf(2)));
}

TEST_F(SpatialIndexTest, RemovalReturnsTheKeysInTheOrderOfTheValues)
{
    std::vector<lvm2::DT_link_struct> links;
    for (std::uint64_t n = 0; n < 4; ++n) {
        links.push_back(eastLink(n, static_cast<std::int32_t>(n) * 10000, 0));
    }
    store(links);
    for (std::uint64_t n = 0; n < 4; ++n) {
        // Each link gets two keys that reveal its number, for example 30 and 31 for link 3, so the
        // order of the keys shows the order of the removals.
        database.addLaneInfo(idOf(n), makeLinkLaneInfoList(lanePool), {n * 10, n * 10 + 1});
    }
    const GeoBox all(-1000, -1000, 1000, 100000);
    std::vector<std::uint64_t> expected;
    // The tree's own order of the purged values decides the order of the keys.
    LinkIdSet purged{idOf(0), idOf(2), idOf(3)};
    // This has to run before removeLinks, since purged links are no longer found afterwards. If
    // the tree gave 3, 0, 2, the expected keys would be 30, 31, 0, 1, 20, 21.
    for (const auto& id : locate(-1000, -1000, 1000, 100000)) {
        if (purged.count(id) != 0) {
            // Reads the link number back from byte 4 of the local id, which is enough for numbers
            // below 256.
            const auto n = static_cast<std::uint64_t>(id.linkId[4]);
            expected.push_back(n * 10);
            expected.push_back(n * 10 + 1);
        }
    }
    EXPECT_EQ(spatialIndex.removeLinks(all, purged), expected);
    EXPECT_EQ(spatialIndex.size(), 1U);
    // Removal empties slots but does not shrink the slot list, so the slot numbers of the
    // remaining links stay valid.
    EXPECT_EQ(database.slotCount(), 4U);
    EXPECT_TRUE(database.getLinkObject(1));
}

TEST_F(SpatialIndexTest, PurgedLinksOutsideTheBoxAreRemovedByTheirSlot)
{
    store({eastLink(1, 0, 0), eastLink(2, 500000, 0)});
    // The default box matches no link, so a search by box alone would leave both in the tree. The
    // result is empty because no lane info, and so no key, was added for them.
    EXPECT_TRUE(spatialIndex.removeLinks(GeoBox(), {idOf(1), idOf(2)}).empty());
    EXPECT_EQ(spatialIndex.size(), 0U);
    EXPECT_FALSE(database.getLinkObject(0));
    EXPECT_FALSE(database.getLinkObject(1));
}

TEST_F(SpatialIndexTest, IncompleteLayersAreRefusedWhole)
{
    CaptureSink sink;
    auto noInfo = layerOf({eastLink(1, 0, 0)});
    noInfo.layerInfo.reset();
    filter.storeLinks(noInfo);
    auto noBases = layerOf({eastLink(1, 0, 0)});
    // The layer info is present here but its base array is not, which reaches the second check and
    // its own message.
    noBases.layerInfo->referenceBaseList->arrayMember.reset();
    filter.storeLinks(noBases);
    EXPECT_EQ(lines(sink, "LDF"),
              (std::vector<std::string>{"Can't store incomplete data. Missing layerInfo/linkLayerShortRange",
                                        "Can't store incomplete data. Missing referenceBaseList/arrayMember"}));
    EXPECT_EQ(sink.records().at(0).level, LogLevel::kError);
    EXPECT_EQ(database.slotCount(), 0U);
    // A refused layer must not leave its ids in the filter, otherwise the complete layer would
    // later count as known.
    EXPECT_FALSE(filter.isStored(idOf(1)));
}

TEST_F(SpatialIndexTest, KnownLinksAreDroppedOncePerElement)
{
    store({eastLink(1, 0, 0), eastLink(2, 10000, 0)});
    CaptureSink sink(LogLevel::kInfo);
    auto again = layerOf({eastLink(1, 0, 0), eastLink(2, 10000, 0)});
    filter.storeLinks(again);
    EXPECT_EQ(lines(sink, "LDF"), (std::vector<std::string>{"Trying to add duplicate link.", "Trying to add duplicate link."}));
    // Counts the records of every context, so it also shows that the tree logged nothing: the
    // duplicates never reached it.
    EXPECT_EQ(sink.records().size(), 2U);
    // After storeLinks the layer holds just the links that were newly accepted, here none.
    EXPECT_TRUE(again.linkLayerShortRange->empty());
    EXPECT_EQ(database.slotCount(), 2U);
}

TEST_F(SpatialIndexTest, TwoElementsOfOneIdStoreTheFirst)
{
    lvm2::DT_link_struct second = eastLink(1, 70000, 0);
    // Another link stands between the two elements of id 1, so the duplicate is found even when it
    // is not the next element.
    auto layer = layerOf({eastLink(1, 0, 0), eastLink(3, 30000, 0), second});
    filter.storeLinks(layer);
    ASSERT_EQ(layer.linkLayerShortRange->size(), 2U);
    EXPECT_EQ(getLinkId((*layer.linkLayerShortRange)[1], kBases), idOf(3));
    EXPECT_EQ(database.slotCount(), 2U);
    // The second element's place at longitude 70000 is empty: the first geometry stays and is not
    // overwritten.
    EXPECT_EQ(locate(-10, 60000, 10, 80000).size(), 0U);
    EXPECT_EQ(locate(-10, -10, 10, 10), (std::list<GlobalLinkId>{idOf(1)}));
}

TEST_F(SpatialIndexTest, ElementWithoutLastLatitudeFailsAlone)
{
    lvm2::DT_link_struct broken = eastLink(2, 10000, 0);
    broken.shapePoints->arrayMember->back().latitude.reset();
    CaptureSink sink(LogLevel::kInfo);
    store({eastLink(1, 0, 0), broken, eastLink(3, 20000, 0)});
    EXPECT_EQ(lines(sink, "KISI"), (std::vector<std::string>{"Error while inserting link to RTree."}));
    EXPECT_EQ(lines(sink, "LDF"), (std::vector<std::string>{"Not all links were inserted correctly."}));
    // The broken element takes no slot and is not tracked by the lifetime either, while the links
    // before and after it are stored.
    EXPECT_EQ(database.slotCount(), 2U);
    EXPECT_EQ(lifetime.size(), 2U);
    // The failed link may come again, complete this time.
    store({eastLink(2, 10000, 0)});
    EXPECT_EQ(database.slotCount(), 3U);
}

TEST_F(SpatialIndexTest, PurgedLinkIsStoredAgain)
{
    Lifetime eager(&accessor, &laneLayerStore, 1, 10, 1);
    SpatialIndex index(&writer, &accessor, &eager);
    LinkDataFilter eagerFilter(&index);
    // The lifetime, the index and the filter refer to each other in a ring, so the last link is
    // set after construction. It has to be in place before purge(), which must make the filter
    // forget the purged ids.
    eager.setLinkDataFilter(&eagerFilter);
    auto layer = layerOf({eastLink(1, 0, 0)});
    eagerFilter.storeLinks(layer);
    ASSERT_EQ(eager.size(), 1U);
    eager.purge();
    EXPECT_EQ(eager.size(), 0U);
    EXPECT_EQ(index.size(), 0U);
    EXPECT_FALSE(database.getLinkObject(0));
    auto again = layerOf({eastLink(1, 0, 0)});
    eagerFilter.storeLinks(again);
    EXPECT_EQ(eager.size(), 1U);
    EXPECT_EQ(index.size(), 1U);
    // The link comes back in slot 0, which the purge had emptied.
    EXPECT_EQ(accessor.getLinkIdOfSlot(0), idOf(1));
}

}  // namespace
}  // namespace hybridmap::testing
