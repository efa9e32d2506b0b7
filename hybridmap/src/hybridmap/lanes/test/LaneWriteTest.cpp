// The lane write: all or nothing, one error line of the raised codes, pooled lists released.
#include "hybridmap/lanes/test/LaneMapFixture.h"

namespace hybridmap::testing {
namespace {

using ara::log::testing::CaptureSink;

// Calls the writer directly, without the store's checks for completeness, unknown links and
// repeated keys, so faulty layers reach the conversion. Links 12 and 13 are stored up front to
// give each write a target.
class LaneWriteTest : public LaneMapFixture {
protected:
    LaneWriteTest() { storeLinks({12, 13}); }

    /// The lane write of the layer over these links, as the store hands it.
    bool write(lvm2::DT_laneLayer_struct layer, const std::vector<std::uint16_t>& links)
    {
        // The map is built from the given links and not from the layer, so a test can pass a group
        // whose link the write was not told about, such as link 40 below.
        LinkGroupMap groups;
        for (std::uint16_t n : links) {
            groups[linkIdOf(n)].push_back(n);
        }
        return writer.writeLaneLayer(layer, groups);
    }

    /// Every chunk taken from the lane pool is back, or stored in the database.
    std::size_t listsInUse() { return lanePool.capacity() - lanePool.freeCount(); }
};

// Groups keep the order of the layer, so 7 stays before 3. The two groups of link 13 differ in
// direction and become two entries, yet only two lists are in use: the pool gives one list per
// link, not one per entry.
TEST_F(LaneWriteTest, GroupsOfOneDirectionAndFeatureShareAnEntry)
{
    auto layer = laneLayer({linkGroup(12, 7, {lane(1)}), linkGroup(12, 3, {lane(2), lane(3)}),
                            linkGroup(13, 1, {}, {}, true), linkGroup(13, 2, {}, {}, false)});
    EXPECT_TRUE(write(layer, {12, 13}));
    const auto infos = stored(12);
    ASSERT_EQ(infos.size(), 1U);
    ASSERT_EQ(infos[0].laneGroups.size(), 2U);
    EXPECT_EQ(infos[0].laneGroups[0].laneGroupNumber, 7);
    EXPECT_EQ(infos[0].laneGroups[1].laneGroupNumber, 3);
    EXPECT_EQ(infos[0].laneGroups[1].lanes.size(), 2U);
    const auto opposite = stored(13);
    ASSERT_EQ(opposite.size(), 2U);
    EXPECT_EQ(opposite[0].direction, 1);
    EXPECT_EQ(opposite[1].direction, 2);
    EXPECT_EQ(listsInUse(), 2U);
}

// The group of link 12 is valid and comes first, but nothing may be stored before the whole layer
// has converted. Both links stay empty and their lists return to the pool.
TEST_F(LaneWriteTest, ALaneWithoutReferenceFailsTheWholeLayer)
{
    auto broken = lane(2);
    broken.laneReference.reset();
    CaptureSink sink;
    EXPECT_FALSE(write(laneLayer({linkGroup(12, 7, {lane(1)}), linkGroup(13, 1, {broken})}), {12, 13}));
    EXPECT_EQ(lines(sink, "KIDW"),
              (std::vector<std::string>{
                  "Missing reference to source or destination LaneGroup.(0) Invliad Lane Connectivity.(7) "}));
    EXPECT_TRUE(stored(12).empty());
    EXPECT_TRUE(stored(13).empty());
    EXPECT_EQ(listsInUse(), 0U);
}

// The two broken lanes raise codes 0 and 7 twice, but each is printed once. The group without a
// link number and the group of link 40, which is not in the map, bring in the others. The line is
// sorted by code, not by the order in which the faults occur.
TEST_F(LaneWriteTest, CodesRaisedTwiceAppearOnceInAscendingOrder)
{
    auto broken = lane(2);
    broken.laneReference.reset();
    auto noNumber = linkGroup(13, 1);
    noNumber.linkReference->featureNumber.reset();
    CaptureSink sink;
    EXPECT_FALSE(write(laneLayer({linkGroup(12, 7, {broken, broken}), noNumber, linkGroup(40, 1)}), {12, 13}));
    EXPECT_EQ(lines(sink, "KIDW"),
              (std::vector<std::string>{"Missing reference to source or destination LaneGroup.(0) Error in ID "
                                        "conversion.(2) Invliad Lane Connectivity.(7) LaneData not allocated.(9) "
                                        "Error in LaneGroup Conversion.(13) "}));
}

TEST_F(LaneWriteTest, ConversionExceptionsFailTheLayerWithTheirText)
{
    struct Case {
        const char* name;
        lvm2::DT_linkGroup_struct group;
        std::string line;
    };
    auto withoutElements = linkGroup(12, 7);
    lvm2::DT_boundaryGroup_struct boundaries;
    // A default boundary has no elements, so reading them throws, and the text of that exception
    // ends up in the error line.
    boundaries.boundaries = lvt::listOf<lvm2::DT_boundaryList_struct>({lvm2::DT_boundary_struct{}});
    withoutElements.boundaryGroups = lvt::listOf<lvm2::DT_boundaryGroupList_struct>({boundaries});
    const Case cases[] = {
        {"boundary without elements", withoutElements, "Invalid BoundaryGroup Data.(12) bad optional access"},
        {"distance out of range", linkGroup(12, 7, {}, {linkRange(12, 0.0f, 1e12f)}),
         "Error in LaneGroup Conversion.(13) "},
    };
    // The valid group of link 13 precedes the faulty one, so each case also checks that finished
    // work is discarded. As nothing is stored, the cases do not affect each other.
    for (const Case& c : cases) {
        CaptureSink sink;
        EXPECT_FALSE(write(laneLayer({linkGroup(13, 1), c.group}), {12, 13})) << c.name;
        const auto written = lines(sink, "KIDW");
        ASSERT_EQ(written.size(), 1U) << c.name;
        // rfind() with position 0 matches only at the start of the line. The second case can thus
        // leave out the exception text that follows the code.
        EXPECT_EQ(written[0].rfind(c.line, 0), 0U) << c.name << ": " << written[0];
        EXPECT_TRUE(stored(12).empty());
        EXPECT_TRUE(stored(13).empty());
        EXPECT_EQ(listsInUse(), 0U) << c.name;
    }
}

// Two links need two lists, but the limit allows one. The write fails with the pool's message
// alone, without numbered codes, and the list it did obtain must be returned.
TEST_F(LaneWriteTest, AnExhaustedPoolFailsTheWriteAndReleasesItsLists)
{
    lanePool.setChunkLimit(1);
    CaptureSink sink;
    EXPECT_FALSE(write(laneLayer({linkGroup(12, 7), linkGroup(13, 1)}), {12, 13}));
    EXPECT_EQ(lines(sink, "KIDW"), (std::vector<std::string>{"Not enough memory for object pool allocation!"}));
    EXPECT_EQ(listsInUse(), 0U);
    EXPECT_TRUE(stored(12).empty());
}

// The second write succeeds, but its list is not kept: link 12 already owns one, so one list stays
// in use and group 7 remains first in the entry.
TEST_F(LaneWriteTest, AListForALinkWithLaneInformationGoesBackToThePool)
{
    EXPECT_TRUE(write(laneLayer({linkGroup(12, 7)}), {12}));
    EXPECT_TRUE(write(laneLayer({linkGroup(12, 8)}), {12}));
    ASSERT_EQ(stored(12).size(), 1U);
    EXPECT_EQ(stored(12)[0].laneGroups[0].laneGroupNumber, 7);
    EXPECT_EQ(listsInUse(), 1U);
}

}  // namespace
}  // namespace hybridmap::testing
