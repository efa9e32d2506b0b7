// The link database, the database writer and the link reads.
#include "hybridmap/store/PooledMemory.h"
#include "hybridmap/test/HybridMapFixture.h"

namespace hybridmap::testing {
namespace {

using ara::log::LogLevel;
using ara::log::testing::CaptureSink;

// The writes go through the real writer into the fixture's database and pools, so slot numbers and
// pool counts depend on the order of the writes within a test.
class LinkStore : public HybridMapFixture {
protected:
    /// Writes a link of the default layer and returns its slot.
    std::size_t write(const lvm2::DT_link_struct& link)
    {
        // The expectation does not stop the test: after a failed write the returned slot is 0,
        // which is also a valid slot.
        const auto [written, slot] = writer.writeLink(link, *layerOf({}).layerInfo);
        EXPECT_TRUE(written);
        return slot;
    }

    /// A link from (0, latitude) east whose end node is shared by every link of that latitude.
    static lvm2::DT_link_struct linkAt(std::uint64_t number, std::int32_t latitude = 0)
    {
        lvm2::DT_link_struct link = eastLink(number, 0, latitude);
        link.endNodeLinks = lvt::listOf<lvm2::DT_featureReferenceList_struct>({lvt::featureReference(0, 900)});
        // All links of a latitude start at the same point, so the differing start numbers are what
        // keeps their start intersections apart.
        link.startNodeLinks = lvt::listOf<lvm2::DT_featureReferenceList_struct>(
            {lvt::featureReference(0, 100 + number)});
        return link;
    }
};

TEST_F(LinkStore, FreedSlotsAreReusedLastFreedFirst)
{
    const std::size_t a = write(linkAt(1));
    const std::size_t b = write(linkAt(2));
    const std::size_t c = write(linkAt(3));
    EXPECT_EQ((std::vector<std::size_t>{a, b, c}), (std::vector<std::size_t>{0, 1, 2}));
    // Slots 0 and 2 are freed in this order later on, so 2 is handed out first and 0 second. The
    // slot count stays at 3, as no write needs a new slot.
    ASSERT_TRUE(database.removeLink(b));
    EXPECT_EQ(write(linkAt(4)), 1U);
    ASSERT_TRUE(database.removeLink(0));
    ASSERT_TRUE(database.removeLink(2));
    EXPECT_EQ(write(linkAt(5)), 2U);
    EXPECT_EQ(write(linkAt(6)), 0U);
    EXPECT_EQ(database.slotCount(), 3U);
    EXPECT_EQ(accessor.getLinkIdOfSlot(1), idOf(4));
}

TEST_F(LinkStore, RemovingAFreeOrUnknownSlotChangesNothing)
{
    write(linkAt(1));
    ASSERT_TRUE(database.removeLink(0));
    // A second removal must not put the slot on the free list again, or two later links would
    // share slot 0. Slot 7 was never handed out.
    EXPECT_FALSE(database.removeLink(0));
    EXPECT_FALSE(database.removeLink(7));
    EXPECT_EQ(database.slotCount(), 1U);
    EXPECT_FALSE(accessor.getLinkIdOfSlot(0));
    EXPECT_EQ(write(linkAt(2)), 0U);
}

TEST_F(LinkStore, SharedEndHoldsBothLinksAndKeepsTheFirstIntersection)
{
    lvm2::DT_link_struct first = linkAt(1);
    lvm2::DT_link_struct second = linkAt(2);
    // The second link ends at the same node id (same low halves, numbers) but one more node link.
    second.endNodeLinks->arrayMember->push_back(lvt::featureReference(0, 1));
    const std::size_t a = write(first);
    const std::size_t b = write(second);
    const GlobalIntersectionId end =
        *database.readSlot(a, [](const LinkObject& l) { return l.endIntersectionId.get(); });
    ASSERT_EQ(end, *database.readSlot(b, [](const LinkObject& l) { return l.endIntersectionId.get(); }));
    ASSERT_TRUE(end.domainId.isValid());
    const auto stored = accessor.getIntersection(end);
    ASSERT_TRUE(stored);
    // The second link's version would list three links, so a size of 2 shows that the first one
    // was kept.
    EXPECT_EQ(stored->getConnectedLinks().size(), 2U);  // the first link's node list and itself

    // The intersection has to outlast the first link, because the second still refers to it; it
    // goes with the last link that uses it.
    ASSERT_TRUE(database.removeLink(a));
    EXPECT_TRUE(accessor.getIntersection(end));
    ASSERT_TRUE(database.removeLink(b));
    EXPECT_FALSE(accessor.getIntersection(end));
}

TEST_F(LinkStore, LinkWithoutLaneDataGivesAnEngagedEmptyKeyVector)
{
    write(linkAt(1));
    const std::size_t withLanes = write(linkAt(2));
    LinkLaneInfoList* list = makeLinkLaneInfoList(lanePool);
    list->infos.emplace_back();
    database.addLaneInfo(idOf(2), list, {11, 12});
    LinkLaneInfoList* ignored = makeLinkLaneInfoList(lanePool);
    // Taken after the second list left the pool, so one more free chunk means that this very list
    // came back.
    const std::size_t freeBefore = lanePool.freeCount();
    database.addLaneInfo(idOf(2), ignored, {13});
    EXPECT_EQ(lanePool.freeCount(), freeBefore + 1);  // a list not kept goes back, its keys stay

    // A link without lanes gives an empty vector and a slot that cannot be removed gives nullopt,
    // so the caller can tell the two cases apart.
    const auto none = database.removeLink(0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    const auto keys = database.removeLink(withLanes);
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, (std::vector<std::uint64_t>{11, 12, 13}));
    EXPECT_FALSE(database.findLaneInfo(idOf(2)));
}

TEST_F(LinkStore, ALaterLaneListJoinsTheStoredOneByRoadFeature)
{
    write(linkAt(1));
    // The road feature decides which entries are joined, and the group number doubles as value, so
    // the order of joining can be read from both.
    const auto info = [](std::uint8_t feature, std::uint16_t group) {
        LinkLaneInfo entry;
        entry.roadFeatureId = zel::nav::middleware::interface::types::common::RoadFeatureId({feature, 0, 0, 0, 0, 0, 0});
        entry.laneGroups.emplace_back();
        entry.laneGroups.back().laneGroupNumber = group;
        entry.values = {group};
        return entry;
    };
    LinkLaneInfoList* first = makeLinkLaneInfoList(lanePool);
    first->infos.push_back(info(1, 7));
    database.addLaneInfo(idOf(1), first, {7});
    LinkLaneInfoList* later = makeLinkLaneInfoList(lanePool);
    // Feature 2 comes first in the later list on purpose: feature 1 still keeps its place at index
    // 0 and takes group 8 behind group 7, while feature 2 is appended.
    later->infos.push_back(info(2, 9));
    later->infos.push_back(info(1, 8));
    database.addLaneInfo(idOf(1), later, {8, 9});

    const auto infos = *database.readLaneInfo(idOf(1), &LinkDatabaseAccessor::copyLaneInfos);
    ASSERT_EQ(infos.size(), 2U);
    ASSERT_EQ(infos[0]->laneGroups.size(), 2U);
    EXPECT_EQ(infos[0]->laneGroups[0].laneGroupNumber, 7);
    EXPECT_EQ(infos[0]->laneGroups[1].laneGroupNumber, 8);
    EXPECT_EQ(infos[0]->values, (std::vector<std::uint32_t>{7, 8}));
    ASSERT_EQ(infos[1]->laneGroups.size(), 1U);
    EXPECT_EQ(infos[1]->laneGroups[0].laneGroupNumber, 9);
    // One list is left in use, so the later one went back to the pool once its entries were taken
    // over.
    EXPECT_EQ(lanePool.capacity() - lanePool.freeCount(), 1U);
    EXPECT_EQ(*database.removeLink(0), (std::vector<std::uint64_t>{7, 8, 9}));
}

TEST_F(LinkStore, SecondSlotOfOneIdKeepsItsIndexEntry)
{
    const std::size_t a = write(linkAt(1));
    // The same id gets a second slot, but the index goes on pointing to the object of the first.
    // Removing slot b must therefore leave the index entry alone, or the first link could no
    // longer be found.
    const std::size_t b = write(linkAt(1));
    const LinkObject* first = *database.findLink(idOf(1));
    EXPECT_EQ(first, *database.getLinkObject(a));
    ASSERT_TRUE(database.removeLink(b));
    EXPECT_EQ(*database.findLink(idOf(1)), first);
}

TEST_F(LinkStore, IncompleteLayerInfoRefusesEveryLink)
{
    CaptureSink sink;
    lvm2::DT_layerInfo_struct info = lvt::layerInfo({});
    // The slot in a refused result is 0 like that of a first link, so the flag has to be read
    // before it.
    EXPECT_EQ(writer.writeLink(linkAt(1), info), (std::pair<bool, std::size_t>{false, 0}));
    info.referenceBaseList.reset();
    EXPECT_EQ(writer.writeLink(linkAt(1), info), (std::pair<bool, std::size_t>{false, 0}));
    EXPECT_EQ(sink.count("KIDW", LogLevel::kError, "Empty or incomplete layerInfo argument passed to write method!"),
              2U);
    EXPECT_EQ(database.slotCount(), 0U);
}

TEST_F(LinkStore, FailedConversionGivesItsObjectBack)
{
    write(linkAt(1));
    // Read after a successful write, when the pool already has its first block; before that the
    // growth of the pool would change the count.
    const std::size_t freeBefore = linkPool.freeCount();
    lvm2::DT_link_struct incomplete = linkAt(2);
    incomplete.attributes.reset();
    CaptureSink sink;
    EXPECT_FALSE(writer.writeLink(incomplete, *layerOf({}).layerInfo).first);
    EXPECT_EQ(lines(sink, "KIDW"), (std::vector<std::string>{"Could not convert LVM2 to MW",
                                                             "Empty optional received from conversion to MetadataItem!"}));
    EXPECT_EQ(linkPool.freeCount(), freeBefore);

    lvm2::DT_link_struct tooLong = linkAt(3);
    // This failure arrives as an exception from the length check. The writer turns it into a log
    // line and has to return the object on this path too.
    tooLong.length = 25000000.0F;
    sink.clear();
    EXPECT_FALSE(writer.writeLink(tooLong, *layerOf({}).layerInfo).first);
    EXPECT_EQ(lines(sink, "KIDW"), (std::vector<std::string>{"Could not convert LVM2 to MW",
                                                             "CommonUnit: Min:-2e+09 Max: 2e+09 Value:  2.5e+07m"}));
    EXPECT_EQ(linkPool.freeCount(), freeBefore);

    // The number does not fit a link id, so the conversion yields an invalid id and the link is
    // refused. None of the three failures uses up a slot.
    lvm2::DT_link_struct tooLarge = linkAt(0x10000);
    EXPECT_FALSE(writer.writeLink(tooLarge, *layerOf({}).layerInfo).first);
    EXPECT_EQ(linkPool.freeCount(), freeBefore);
    EXPECT_EQ(database.slotCount(), 1U);
}

TEST_F(LinkStore, PoolGrowsByDoubledBlocksAndReusesFreedChunks)
{
    for (std::uint64_t n = 1; n <= 32; ++n) {
        write(linkAt(n));
    }
    EXPECT_EQ(linkPool.capacity(), 32U);
    EXPECT_EQ(linkPool.freeCount(), 0U);
    // The first block of 32 chunks is full. The next write adds one of 64, which makes 96 in all.
    write(linkAt(33));
    EXPECT_EQ(linkPool.capacity(), 32U + 64U);
    // Kept for comparing the address; after the removal it must not be dereferenced. Link 34 takes
    // both the slot and the chunk that were freed last.
    const LinkObject* freed = *database.getLinkObject(5);
    ASSERT_TRUE(database.removeLink(5));
    write(linkAt(34));
    EXPECT_EQ(*database.getLinkObject(5), freed);
    EXPECT_EQ(linkPool.capacity(), 96U);
}

TEST_F(LinkStore, ReadsCopyTheStoredLink)
{
    lvm2::DT_link_struct link = linkAt(1);
    auto& shape = *link.shapePoints->arrayMember;
    // The first point is repeated: the line drops the repetition and has 2 points, while the
    // stored shape keeps all 3.
    shape = {lvt::coordinate(1000, 2000), lvt::coordinate(1000, 2000), lvt::coordinate(900000, 2000)};
    const std::size_t slot = write(link);

    const auto geoLine = database.readSlot(slot, &LinkDatabaseAccessor::makeGeoLine);
    EXPECT_EQ(geoLine->size(), 2U);
    EXPECT_EQ(database.readSlot(slot, &LinkDatabaseAccessor::getShapePoints)->size(), 3U);

    const auto speeds = *database.readSlot(slot, &LinkDatabaseAccessor::getSpeedLimits);
    // The speed limits come back in their default state, without even the id of the link.
    EXPECT_FALSE(speeds.linkId.domainId.isValid());
    EXPECT_TRUE(speeds.entries.empty());
    EXPECT_EQ(speeds.linkLength.getCount(), 0);

    const auto zLevels = *database.readSlot(slot, &LinkDatabaseAccessor::getZLevels);
    ASSERT_EQ(zLevels.entries.size(), 1U);
    EXPECT_EQ(zLevels.entries[0].range.from.getCount(), 0);
    // One entry covers the whole line and ends at the line's own measured length. The link length
    // of the list stays 0, so it cannot serve as the end of the range.
    EXPECT_EQ(zLevels.entries[0].range.to, geoLine->getDistance(-1));
    EXPECT_GT(zLevels.entries[0].range.to.getCount(), 0);
    EXPECT_EQ(zLevels.entries[0].value, 0);
    EXPECT_EQ(zLevels.entries[0].direction, 1);
    EXPECT_EQ(zLevels.linkLength.getCount(), 0);
    EXPECT_EQ(zLevels.linkId, idOf(1));

    EXPECT_EQ(findBasicLink(accessor, idOf(1))->linkId, idOf(1));
    EXPECT_FALSE(findBasicLink(accessor, idOf(2)));
    EXPECT_FALSE(accessor.getIntersection(GlobalIntersectionId{}));
}

TEST_F(LinkStore, LaneInfoCopiesAreIndependent)
{
    LinkLaneInfoList* list = makeLinkLaneInfoList(lanePool);
    list->infos.emplace_back();
    list->infos.back().values = {1, 2};
    write(linkAt(1));
    database.addLaneInfo(idOf(1), list, {});
    auto first = *database.readLaneInfo(idOf(1), &LinkDatabaseAccessor::copyLaneInfos);
    const auto second = *database.readLaneInfo(idOf(1), &LinkDatabaseAccessor::copyLaneInfos);
    ASSERT_EQ(first.size(), 1U);
    // The entries are pointers, so a shallow copy would let this change reach the second copy and
    // the database.
    first[0]->values.push_back(3);
    EXPECT_NE(first[0], second[0]);
    EXPECT_EQ(second[0]->values, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ((*database.findLaneInfo(idOf(1)))->infos[0].values, (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(LinkStore, PooledMemoryReleaseKeepsTheStoredLinks)
{
    write(linkAt(1));
    write(linkAt(2));
    // Leaves one free slot beside a stored link, so the release meets both free and used memory.
    ASSERT_TRUE(database.removeLink(0));
    releasePooledMemory();
    EXPECT_EQ(database.readSlot(1, &LinkDatabaseAccessor::getShapePoints)->size(), 2U);
    // The free slot survives the release and is handed out again, with a working object behind it.
    EXPECT_EQ(write(linkAt(3)), 0U);
    EXPECT_EQ(database.readSlot(0, &LinkDatabaseAccessor::getShapePoints)->size(), 2U);
}

}  // namespace
}  // namespace hybridmap::testing
