// The lane-layer store: complete layers of stored links go to the lane write once; keys come back
// after a purge or a failed write; link groups of links not stored yet are set aside.
#include "hybridmap/lanes/test/LaneMapFixture.h"

namespace hybridmap::testing {
namespace {

using ara::log::testing::CaptureSink;

// Builds the key under which the store marks a group as converted. The second part is the same
// constant throughout, so keys in these tests differ only by link and lane group.
std::uint64_t keyOf(std::uint16_t link, std::uint16_t laneGroup)
{
    return linkGroupKey(groupNumber(link, laneGroup), 0xAABBCCDD);
}

class LaneLayerStoreTest : public LaneMapFixture {
protected:
    /// Lists ever taken from the lane pool: 0 when no write was made.
    std::size_t poolCapacity() { return lanePool.capacity(); }
};

TEST_F(LaneLayerStoreTest, IncompleteLayersMakeNoWrite)
{
    // Link 12 is stored first, so the removed piece of the layer is the only thing that can hold
    // back the write.
    storeLinks({12});
    const std::vector<void (*)(lvm2::DT_laneLayer_struct&)> breaks{
        [](lvm2::DT_laneLayer_struct& l) { l.linkGroups.reset(); },
        [](lvm2::DT_laneLayer_struct& l) { l.linkGroups->clear(); },
        [](lvm2::DT_laneLayer_struct& l) { l.layerInfo.reset(); },
        [](lvm2::DT_laneLayer_struct& l) { l.layerInfo->referenceBaseList.reset(); },
        [](lvm2::DT_laneLayer_struct& l) { l.layerInfo->referenceBaseList->arrayMember.reset(); },
    };
    CaptureSink sink;
    // Each break is applied to a fresh layer, so one removed part cannot hide the effect of
    // another. The checks after the loop cover all the cases together, because the capacity keeps
    // a trace of a write made in any round.
    for (auto breakIt : breaks) {
        auto layer = laneLayer({linkGroup(12, 7)});
        breakIt(layer);
        laneLayerStore.addLaneLayer(layer);
    }
    EXPECT_EQ(poolCapacity(), 0U);
    EXPECT_EQ(laneLayerStore.convertedKeyCount(), 0U);
    EXPECT_TRUE(sink.records().empty());
}

// The store takes groups out of the caller's layer when it sets them aside, which is why the layer
// is empty after the call. Both groups came in one layer and count as one set-aside layer. That
// entry shrinks as links arrive and goes away only when its last group has converted.
TEST_F(LaneLayerStoreTest, LinkGroupsOfUnknownLinksAreSetAsideAndConvertOnceTheLinkIsStored)
{
    auto layer = laneLayer({linkGroup(12, 7), linkGroup(13, 1)});
    laneLayerStore.addLaneLayer(layer);
    EXPECT_TRUE(layer.linkGroups->empty());
    EXPECT_EQ(poolCapacity(), 0U);
    EXPECT_EQ(laneLayerStore.convertedKeyCount(), 0U);
    EXPECT_EQ(laneLayerStore.setAsideLayerCount(), 1U);

    storeLinks({12});
    laneLayerStore.convertSetAsideLinkGroups();
    ASSERT_EQ(stored(12).size(), 1U);
    EXPECT_TRUE(laneLayerStore.isConverted(keyOf(12, 7)));
    EXPECT_EQ(laneLayerStore.setAsideLayerCount(), 1U);  // link 13 is still missing

    storeLinks({13});
    laneLayerStore.convertSetAsideLinkGroups();
    EXPECT_EQ(stored(13).size(), 1U);
    EXPECT_EQ(laneLayerStore.setAsideLayerCount(), 0U);
}

// Eleven layers for links 20 to 30 go into room for ten, so the layer of link 30 replaces that of
// link 20. With links 20 and 21 stored, only 21 still has a group to convert, which leaves the
// nine layers of links 22 to 30.
TEST_F(LaneLayerStoreTest, TheLastTenSetAsideLayersAreKept)
{
    for (std::uint16_t n = 0; n < 11; ++n) {
        auto layer = laneLayer({linkGroup(static_cast<std::uint16_t>(20 + n), 1)});
        laneLayerStore.addLaneLayer(layer);
    }
    EXPECT_EQ(laneLayerStore.setAsideLayerCount(), 10U);
    storeLinks({20, 21});
    laneLayerStore.convertSetAsideLinkGroups();
    EXPECT_TRUE(stored(20).empty());  // the oldest was overwritten
    EXPECT_EQ(stored(21).size(), 1U);
    EXPECT_EQ(laneLayerStore.setAsideLayerCount(), 9U);
}

TEST_F(LaneLayerStoreTest, TheSameLayerTwiceIsWrittenOnce)
{
    storeLinks({12});
    auto first = laneLayer({linkGroup(12, 7, {lane(1)})});
    // The copy has to be made before the first call, because the store edits the layer it is
    // given.
    auto second = first;
    laneLayerStore.addLaneLayer(first);
    EXPECT_EQ(first.linkGroups->size(), 1U);
    ASSERT_EQ(stored(12).size(), 1U);
    // An unchanged free count shows that the repeated layer took no list from the pool, not merely
    // that its result was dropped later.
    const std::size_t free = lanePool.freeCount();
    laneLayerStore.addLaneLayer(second);
    EXPECT_TRUE(second.linkGroups->empty());
    EXPECT_EQ(lanePool.freeCount(), free);
}

TEST_F(LaneLayerStoreTest, GroupsDifferingInTheirLowBitsShareTheLinkEntry)
{
    storeLinks({12});
    auto layer = laneLayer({linkGroup(12, 7), linkGroup(12, 8)});
    laneLayerStore.addLaneLayer(layer);
    EXPECT_EQ(stored(12).front().laneGroups.size(), 2U);
    // Link 12 is the only link stored, so entry 0 is its entry. The removal hands back the keys of
    // all its groups, which a purge passes on so that the store can forget them.
    const auto keys = database.removeLink(0);
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, (std::vector<std::uint64_t>{keyOf(12, 7), keyOf(12, 8)}));
}

// A group whose identity cannot be formed is neither dropped nor set aside: both groups are still
// in the layer after the call. The write then rejects the layer as a whole, so the good group 7 is
// not stored either.
TEST_F(LaneLayerStoreTest, GroupsWithoutIdentityGoToTheWriteWhichFails)
{
    storeLinks({12});
    auto noPrefix = linkGroup(12, 8);
    noPrefix.linkReference->referenceBaseIndex = 3;
    auto layer = laneLayer({linkGroup(12, 7), noPrefix});
    CaptureSink sink;
    laneLayerStore.addLaneLayer(layer);
    EXPECT_EQ(layer.linkGroups->size(), 2U);
    EXPECT_EQ(lines(sink, "KIDW"),
              (std::vector<std::string>{"Missing metadata information.(1) Error in LaneGroup Conversion.(13) "}));
    EXPECT_TRUE(stored(12).empty());
    // The failed write gives its keys back: the good group converts when it comes again.
    EXPECT_FALSE(laneLayerStore.isConverted(keyOf(12, 7)));
    auto again = laneLayer({linkGroup(12, 7)});
    laneLayerStore.addLaneLayer(again);
    EXPECT_EQ(stored(12).size(), 1U);
}

class LaneLayerPurgeTest : public LaneMapFixture {
protected:
    // A single registration is enough for purge() to run. With the default of 1024 it would return
    // early after the one link stored here.
    LaneLayerPurgeTest() : LaneMapFixture(1) {}
};

TEST_F(LaneLayerPurgeTest, APurgedLinksGroupConvertsAgainOnceTheLinkIsBack)
{
    CaptureSink quiet(ara::log::LogLevel::kFatal);
    storeLinks({12});
    auto layer = laneLayer({linkGroup(12, 7)});
    laneLayerStore.addLaneLayer(layer);
    ASSERT_TRUE(laneLayerStore.isConverted(keyOf(12, 7)));
    lifetime.purge();
    ASSERT_FALSE(lifetime.useCount(linkIdOf(12)));
    EXPECT_FALSE(laneLayerStore.isConverted(keyOf(12, 7)));

    // While the link is away its group is only set aside. The later copy must still be written:
    // its group stays in the layer, which shows that neither the purged key nor the set-aside copy
    // makes it count as already converted.
    auto early = laneLayer({linkGroup(12, 7)});
    laneLayerStore.addLaneLayer(early);
    EXPECT_TRUE(stored(12).empty());
    storeLinks({12});
    auto back = laneLayer({linkGroup(12, 7)});
    laneLayerStore.addLaneLayer(back);
    EXPECT_EQ(stored(12).size(), 1U);
    EXPECT_EQ(back.linkGroups->size(), 1U);
}

// The group of the second layer joins the entry made by the first, so link 12 keeps one entry with
// two groups. The purge then has to give back the keys from both layers. If one stayed behind, its
// group would be dropped as a duplicate when the link returns.
TEST_F(LaneLayerPurgeTest, GroupsOfOneLinkFromTwoLayersAreKeptAndConvertAgainAfterAPurge)
{
    CaptureSink quiet(ara::log::LogLevel::kFatal);
    storeLinks({12});
    auto first = laneLayer({linkGroup(12, 7)});
    laneLayerStore.addLaneLayer(first);
    auto second = laneLayer({linkGroup(12, 8)});
    laneLayerStore.addLaneLayer(second);
    ASSERT_EQ(stored(12).size(), 1U);
    EXPECT_EQ(stored(12)[0].laneGroups.size(), 2U);

    lifetime.purge();
    ASSERT_FALSE(lifetime.useCount(linkIdOf(12)));
    EXPECT_FALSE(laneLayerStore.isConverted(keyOf(12, 7)));
    EXPECT_FALSE(laneLayerStore.isConverted(keyOf(12, 8)));

    storeLinks({12});
    auto back = laneLayer({linkGroup(12, 7), linkGroup(12, 8)});
    laneLayerStore.addLaneLayer(back);
    EXPECT_EQ(back.linkGroups->size(), 2U);
    ASSERT_EQ(stored(12).size(), 1U);
    EXPECT_EQ(stored(12)[0].laneGroups.size(), 2U);
}

}  // namespace
}  // namespace hybridmap::testing
